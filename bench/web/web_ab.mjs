// Two builds of the web page side by side, in the same Chromium on the same
// images: each image's test hook (index.html?rom=URL&frames=N) run in page
// folder A and page folder B alternately, RUNS times each, and the medians
// compared. A benchmark for trying a change of the web build, not a test.
//
//   node bench/web/web_ab.mjs A_FOLDER B_FOLDER [--carts build/carts]
//                             [--roms ../shared/roms] [--frames 20000] [--runs 5]
//                             [--only NAME,NAME...]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(top, 'tests/web/package.json'));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

const argv = process.argv.slice(2);
const options = {a: argv[0], b: argv[1], carts: 'build/carts', roms: '../shared/roms',
                 frames: '20000', runs: '5'};
for (let i = 2; i + 1 < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
if (!options.a || !options.b) {
  console.log('usage: web_ab.mjs A_FOLDER B_FOLDER [--frames N] [--runs N] ...');
  process.exit(2);
}
const at = name => path.resolve(top, options[name]);

let images = ['bench.nes', 'demo.nes'].map(name => path.join(at('carts'), name));
if (fs.existsSync(at('roms')))
  for (const name of fs.readdirSync(at('roms')).sort())
    if (name.endsWith('.nes')) images.push(path.join(at('roms'), name));
if (options.only) images = images.filter(image => options.only.split(',').includes(path.basename(image)));

const folders = {a: path.resolve(options.a), b: path.resolve(options.b),
                 images: fs.mkdtempSync('/tmp/vobix-web-ab-')};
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

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log('image                          A fps       B fps     B/A');
for (const image of images) {
  const rom = encodeURIComponent('../images/' + path.basename(image));
  const runs = {a: [], b: []};
  for (let run = 0; run < Number(options.runs); run++)
    for (const side of run % 2 ? ['b', 'a'] : ['a', 'b'])
      runs[side].push(await fps(`${base}/${side}/index.html?rom=${rom}&frames=${options.frames}`));
  const [a, b] = [median(runs.a), median(runs.b)];
  console.log(`${path.basename(image).padEnd(26)} ${a.toFixed(0).padStart(9)}   ` +
              `${b.toFixed(0).padStart(9)}   ${(b / a).toFixed(2).padStart(5)}`);
}
await browser.close();
server.close();
fs.rmSync(folders.images, {recursive: true, force: true});
