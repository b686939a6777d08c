// Two builds of the web page side by side, in the same Chromium on the same
// images: each image's test hook (index.html?rom=URL&frames=N) run in page
// folder A and page folder B alternately, RUNS times each, and the medians
// compared. A benchmark for trying a change of the web build, not a test.
//
//   node bench/web/web_ab.mjs A_FOLDER B_FOLDER [--carts build/carts]
//                             [--roms ../shared/roms] [--frames 20000] [--runs 5]
//                             [--only NAME,NAME...]
import path from 'node:path';

import {benchImages, median, parseOptions, startRunner, top} from './hook_runner.mjs';

const argv = process.argv.slice(2);
const options = parseOptions(argv.slice(2), {a: argv[0], b: argv[1], carts: 'build/carts',
                                             roms: '../shared/roms', frames: '20000', runs: '5'});
if (!options.a || !options.b) {
  console.log('usage: web_ab.mjs A_FOLDER B_FOLDER [--frames N] [--runs N] ...');
  process.exit(2);
}
const at = name => path.resolve(top, options[name]);
let images = benchImages(at('carts'), at('roms'));
if (options.only) images = images.filter(image => options.only.split(',').includes(path.basename(image)));
const runner = await startRunner({a: path.resolve(options.a), b: path.resolve(options.b)}, images);

console.log('image                          A fps       B fps     B/A');
for (const image of images) {
  const rom = runner.rom(image);
  const runs = {a: [], b: []};
  for (let run = 0; run < Number(options.runs); run++)
    for (const side of run % 2 ? ['b', 'a'] : ['a', 'b'])
      runs[side].push(await runner.fps(`/${side}/index.html?rom=${rom}&frames=${options.frames}`));
  const [a, b] = [median(runs.a), median(runs.b)];
  console.log(`${path.basename(image).padEnd(26)} ${a.toFixed(0).padStart(9)}   ` +
              `${b.toFixed(0).padStart(9)}   ${(b / a).toFixed(2).padStart(5)}`);
}
await runner.close();
