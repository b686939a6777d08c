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
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(top, 'tests/web/package.json'));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

const options = {page: 'build-web/page', carts: 'build/carts', roms: '../shared/roms',
                 frames: '20000', 'jsnes-frames': '2000', 'jsnes-sound': 'off'};
const argv = process.argv.slice(2);
for (let i = 0; i + 1 < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
const at = name => path.resolve(top, options[name]);

const images = ['bench.nes', 'demo.nes'].map(name => path.join(at('carts'), name));
if (fs.existsSync(at('roms')))
  for (const name of fs.readdirSync(at('roms')).sort())
    if (name.endsWith('.nes')) images.push(path.join(at('roms'), name));

const folders = {page: at('page'), bench: path.join(top, 'bench/web'),
                 jsnes: path.dirname(require.resolve('jsnes/dist/jsnes.min.js')),
                 images: fs.mkdtempSync('/tmp/vobix-web-speed-')};
for (const image of images) fs.copyFileSync(image, path.join(folders.images, path.basename(image)));

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = http.createServer((request, response) => {
  const [, root, ...rest] = decodeURIComponent(new URL(request.url, 'http://x').pathname).split('/');
  const file = folders[root] && !rest.includes('..') && path.join(folders[root], ...rest);
  if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    return response.end();
  }
  response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                           'Cross-Origin-Opener-Policy': 'same-origin',
                           'Cross-Origin-Embedder-Policy': 'require-corp'});
  response.end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}`;

const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                        args: ['--no-sandbox'], protocolTimeout: 300000});

async function fps(url) {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('result').textContent !== '',
                             {timeout: 240000});
  const result = await page.$eval('#result', element => element.textContent);
  await page.close();
  const match = result.match(/fps=([0-9.]+)/);
  if (!match) throw new Error(`${url}: ${result}`);
  return Number(match[1]);
}

const median = values => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log('image                      vobix fps   jsnes fps   ratio');
for (const image of images) {
  const rom = encodeURIComponent('../images/' + path.basename(image));
  const vobix = [], jsnes = [];
  for (let run = 0; run < 3; run++) {
    vobix.push(await fps(`${base}/page/index.html?rom=${rom}&frames=${options.frames}`));
    jsnes.push(await fps(`${base}/bench/jsnes.html?rom=${rom}&frames=${options['jsnes-frames']}` +
                      `&sound=${options['jsnes-sound']}`));
  }
  const [v, j] = [median(vobix), median(jsnes)];
  console.log(`${path.basename(image).padEnd(26)} ${v.toFixed(0).padStart(9)}   ` +
              `${j.toFixed(0).padStart(9)}   ${(v / j).toFixed(1).padStart(5)}x`);
}
await browser.close();
server.close();
fs.rmSync(folders.images, {recursive: true, force: true});
