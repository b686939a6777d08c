// The web page's speed against jsnes, in the same Chromium on the same
// images, each run as fast as it goes with its sound off: the page's test
// hook (index.html?rom=URL&frames=N) and jsnes.html, which drives the jsnes
// npm package through its public API. A benchmark, not a test.
//
//   node bench/web/web_speed.mjs [--page build-web/page] [--carts build/carts]
//                                [--roms ../shared/roms] [--frames 20000] [--jsnes-frames 2000]
//                                [--jsnes-sound off|on]
//
// jsnes' sound off is its emulateSound option false; on, its samples go to a
// sink that drops them.
//
// Prints a line per image: both figures (the median of three runs) and their ratio.
import path from 'node:path';

import {benchImages, median, parseOptions, require, startRunner, top} from './hook_runner.mjs';

const options = parseOptions(process.argv.slice(2),
                             {page: 'build-web/page', carts: 'build/carts', roms: '../shared/roms',
                              frames: '20000', 'jsnes-frames': '2000', 'jsnes-sound': 'off'});
const at = name => path.resolve(top, options[name]);
const images = benchImages(at('carts'), at('roms'));
const runner = await startRunner({page: at('page'), bench: path.join(top, 'bench/web'),
                                  jsnes: path.dirname(require.resolve('jsnes/dist/jsnes.min.js'))},
                                 images);

console.log('image                      vobix fps   jsnes fps   ratio');
for (const image of images) {
  const rom = runner.rom(image);
  const vobix = [], jsnes = [];
  for (let run = 0; run < 3; run++) {
    vobix.push(await runner.fps(`/page/index.html?rom=${rom}&frames=${options.frames}`));
    jsnes.push(await runner.fps(`/bench/jsnes.html?rom=${rom}&frames=${options['jsnes-frames']}` +
                                `&sound=${options['jsnes-sound']}`));
  }
  const [v, j] = [median(vobix), median(jsnes)];
  console.log(`${path.basename(image).padEnd(26)} ${v.toFixed(0).padStart(9)}   ` +
              `${j.toFixed(0).padStart(9)}   ${(v / j).toFixed(1).padStart(5)}x`);
}
await runner.close();
