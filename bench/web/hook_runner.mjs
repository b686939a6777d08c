// What the web benchmarks share: the images they run, a local server for
// the page folders and a copy of the images, and Debian's Chromium, in
// which a page's test hook (or jsnes.html) runs and reports its frame rate.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath} from 'node:url';

export const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const require = createRequire(path.join(top, 'tests/web/package.json'));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

// `--name value` pairs of `argv` over `defaults`.
export function parseOptions(argv, defaults) {
  const options = {...defaults};
  for (let i = 0; i + 1 < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  return options;
}

// bench.nes and demo.nes of the carts folder, then every image of the roms
// folder when there is one.
export function benchImages(carts, roms) {
  const images = ['bench.nes', 'demo.nes'].map(name => path.join(carts, name));
  if (fs.existsSync(roms))
    for (const name of fs.readdirSync(roms).sort())
      if (name.endsWith('.nes')) images.push(path.join(roms, name));
  return images;
}

export const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Serves each of `folders` (name: folder) at /name/, and the images at
// /images/; returns the runner: `fps(url)` loads a page of it and waits for
// its result, `rom(image)` is the image's URL from a page, `close()` ends it.
export async function startRunner(folders, images) {
  const served = {...folders, images: fs.mkdtempSync('/tmp/vobix-web-bench-')};
  for (const image of images) fs.copyFileSync(image, path.join(served.images, path.basename(image)));

  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const [, root, ...rest] = decodeURIComponent(new URL(request.url, 'http://x').pathname).split('/');
    const file = served[root] && !rest.includes('..') && path.join(served[root], ...rest);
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

  return {
    base,
    rom: image => encodeURIComponent('../images/' + path.basename(image)),
    async fps(url) {
      const page = await browser.newPage();
      await page.goto(base + url);
      await page.waitForFunction(() => document.getElementById('result').textContent !== '',
                                 {timeout: 240000});
      const result = await page.$eval('#result', element => element.textContent);
      await page.close();
      const match = result.match(/fps=([0-9.]+)/);
      if (!match) throw new Error(`${url}: ${result}`);
      return Number(match[1]);
    },
    async close() {
      await browser.close();
      server.close();
      fs.rmSync(served.images, {recursive: true, force: true});
    },
  };
}
