// The static edition in a real browser: the built site from a plain static server
// (python3 -m http.server), headless Chromium (playwright-core) reading the rows
// back from xterm.js's buffer and pressing keys only once the reader waits for one.
// The cases of cases.mjs, then what is the static edition's own: the help box, /0,
// the site offline, a new build replacing the cached one, and the page's policy.
//
// usage: node site_test.mjs SOURCE_DIR SITE_DIR SCREEN_ROWS DRIVER_DIR [CASE_NAME_PART]

import { spawn, execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { cases } from './cases.mjs';
import { freePort, httpStatus, loadDriver, storedScreens, until } from './server_edition.mjs';

const [root, builtSite, screenRows, driverDir, only] = process.argv.slice(2);
const chromiumPath = process.env.QUILLPOST_CHROMIUM || '/usr/bin/chromium';
let failures = 0;
const fail = (what) => { console.log(`FAIL: ${what}`); failures += 1; };
const note = (what) => console.log(`[     site ] ${what}`);
const expectedRows = storedScreens(screenRows);
const trimRow = (row) => row.replace(/ +$/, '');
const bound = 15000;

// A copy of the site, so that the test can make a second build of it.
const siteDir = mkdtempSync(path.join(os.tmpdir(), 'quillpost-site-'));
cpSync(builtSite, siteDir, { recursive: true });
const port = await freePort();
const origin = `http://127.0.0.1:${port}`;

// The static server, started again on the same port when the test has stopped it.
let server = null;
async function serve() {
  server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', siteDir, String(port)],
                 { stdio: 'ignore' });
  await until('the static server', async () => (await httpStatus(origin + '/')) === 200, 10000);
}
async function stopServing() {
  const gone = new Promise((resolve) => server.once('exit', resolve));
  server.kill('SIGTERM');
  await gone;
  await until('the static server to stop', async () => (await httpStatus(origin + '/')) === 0, 5000);
}

// Another origin, which the site must never reach: it counts what it is asked.
let foreignRequests = 0;
const foreign = http.createServer((req, res) => {
  foreignRequests += 1;
  res.setHeader('Access-Control-Allow-Origin', '*');
  res.end(req.url.endsWith('.js') ? 'window.foreignRan = true;' : 'x');
});
await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
const foreignOrigin = `http://127.0.0.1:${foreign.address().port}`;

let browser;
try {
  await serve();
  const listed = readdirSync(siteDir).sort().join(' ');
  note(`the site's files: ${listed}`);
  const { chromium } = await loadDriver(root, driverDir);
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                    args: ['--no-sandbox', '--enable-unsafe-swiftshader'] });

  // The cases every edition passes, read here from the static site: the reader waits for a
  // key once the page's line has begun a key wait since the screen last settled.
  const staticEdition = {
    name: 'static',
    drawsHelp: true,
    hasLines: false,  // no server of readers: no limit of lines, no idle limit
    endsTold: true,
    async site() {
      return {
        url: origin + '/',
        visit(page) {
          let mark = 0;
          return {
            page,
            async settled() {
              const waits = await page.evaluate(() => window.quillpostLine.waitingKey());
              if (waits <= mark) return false;
              mark = waits;
              return true;
            },
          };
        },
      };
    },
  };
  const t = { browser, expectedRows, note, fail, until };
  for (const c of cases) {
    if (only && !c.name.includes(only)) continue;
    if (c.only && !c.only(staticEdition)) continue;
    note(`== static: ${c.name}`);
    const before = failures;
    await c.run(staticEdition, t).catch((e) => fail(`${c.name}: ${e.message}`));
    note(`${failures === before ? 'ok' : 'FAILED'}: ${c.name}`);
  }
  // What the static edition alone does (left out when only some cases are asked for).
  if (!only) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    // Whatever the policy refuses is recorded, and no request may leave the site's origin.
    await context.addInitScript(() => {
      window.refused = [];
      document.addEventListener('securitypolicyviolation',
                                (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    const elsewhere = [];
    context.on('request', (request) => {
      const url = new URL(request.url());
      if (url.origin !== origin && url.origin !== foreignOrigin && url.protocol !== 'data:') elsewhere.push(url.href);
    });

    async function newPage() {
      const page = await context.newPage();
      page.on('pageerror', (e) => fail(`the page threw: ${e.message}`));
      return page;
    }
    const page = await newPage();

    // The page's reader: its rows, and whether it waits for a key (the count of key waits begun).
    let waitMark = 0;
    async function shows(p, label, want, rowsToCompare = 25) {
      want = want.slice(0, rowsToCompare).map(trimRow);
      let got = [];
      try {
        await until(label, async () => {
          const state = await p.evaluate(() => ({ rows: window.quillpost.rows(), waits: window.quillpostLine.waitingKey() }));
          got = state.rows.slice(0, rowsToCompare).map(trimRow);
          if (got.join('\n') !== want.join('\n') || state.waits <= waitMark) return false;
          waitMark = state.waits;
          return true;
        }, bound);
        note(`${label}: ${rowsToCompare} rows as expected`);
      } catch {
        const at = want.findIndex((row, i) => row !== got[i]);
        throw new Error(`${label}: the page's rows differ from the expected, first at row ${at + 1}\n` +
                        `  want: ${JSON.stringify(want[at])}\n  got:  ${JSON.stringify(got[at])}`);
      }
    }
    const ended = (p) => until('the reader to end', async () => (await p.evaluate(() => window.quillpost.state())) === 'ended', 5000);
    async function open(p, address) {
      waitMark = 0;
      await p.goto(origin + address);
    }

    // The help box: page one with the help text in columns 17-65 of rows 4-18.
    const helpText = Array.from(expectedRows('welcome-help').map((r) => Array.from(r).concat(Array(80).fill(' '))
      .slice(0, 80).join('')).join('')).slice(0, 49 * 15);
    const withBox = expectedRows('page-one').map((row, i) => {
      if (i < 3 || i > 17) return row;
      const cells = Array.from(row.padEnd(80, ' '));
      cells.splice(16, 49, ...helpText.slice((i - 3) * 49, (i - 2) * 49));
      return cells.join('');
    });
    // The share of the box's pixels drawn in the VGA's cyan, from a screenshot of the page.
    async function cyanShare(p) {
      const box = await p.evaluate(() => {
        const r = document.querySelector('.xterm-screen').getBoundingClientRect();
        return { x: r.left, y: r.top, cw: r.width / 80, ch: r.height / 25 };
      });
      const clip = { x: box.x + 16 * box.cw, y: box.y + 3 * box.ch, width: 49 * box.cw, height: 15 * box.ch };
      const shot = (await p.screenshot({ clip })).toString('base64');
      const decoder = await context.newPage();
      const share = await decoder.evaluate(async (png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const g = canvas.getContext('2d');
        g.drawImage(image, 0, 0);
        const d = g.getImageData(0, 0, image.width, image.height).data;
        let cyan = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] < 16 && Math.abs(d[i + 1] - 0xaa) < 16 && Math.abs(d[i + 2] - 0xaa) < 16) cyan += 1;
        return cyan / (d.length / 4);
      }, shot);
      await decoder.close();
      return share;
    }

    // The walk through the issue, as a reader at a keyboard takes it.
    try {
      await open(page, '/');
      await shows(page, 'intro 1', expectedRows('intro-1'));
      await page.keyboard.press('Space');
      await shows(page, 'intro 2', expectedRows('intro-2'));
      await page.keyboard.press('Space');
      await shows(page, 'page one', expectedRows('page-one'));

      await page.keyboard.press('F1');
      await shows(page, 'F1: the help box over page one', withBox);
      const boxCyan = await cyanShare(page);
      if (boxCyan < 0.6) fail(`the help box is not black on cyan: ${(boxCyan * 100).toFixed(0)}% of its pixels are cyan`);
      await page.keyboard.press('e');  // taken by the box, not by page one
      await shows(page, 'the next key: page one as it was', expectedRows('page-one'));
      const afterCyan = await cyanShare(page);
      if (afterCyan > 0.1) fail(`the help box's cyan stays after it closed: ${(afterCyan * 100).toFixed(0)}%`);
      note(`help box: ${(boxCyan * 100).toFixed(0)}% of its area cyan while open, ${(afterCyan * 100).toFixed(0)}% after`);

      await page.keyboard.press('e');
      await shows(page, 'E: Editors\' Corner menu', expectedRows('editors/menu'));
      await page.keyboard.press('a');
      for (const [key, shown] of [[null, 1], ['d', 2], ['PageDown', 3], ['u', 2], ['l', 4], ['b', 1], ['ArrowDown', 2],
                                  ['ArrowLeft', 1], ['End', 4], ['Home', 1]]) {
        if (key) await page.keyboard.press(key);
        await shows(page, `${key || 'A'}: the first article, page ${shown}`, expectedRows(`editors/a/${shown}`), 23);
      }
      for (const [key, label, name] of [
        ['Escape', 'Esc: back to the menu', 'editors/menu'],
        ['r', 'R: page one', 'page-one'],
        ['b', 'B: the ads\' menu', 'ads/menu'],
        ['c', 'C: an ad', 'ads/c'],
        ['x', 'any key: the ads\' menu again', 'ads/menu'],
        ['Escape', 'Esc: page one', 'page-one'],
        ['q', 'Q: the goodbye', 'goodbye-1'],
        ['Space', 'the second goodbye screen', 'goodbye-2'],
      ]) {
        await page.keyboard.press(key);
        await shows(page, label, expectedRows(name));
      }
      await page.keyboard.press('Space');
      await ended(page);
      // The verse stays whole above the page's bar, which takes the last two rows.
      const verse = expectedRows('verse').slice(0, 23).map(trimRow);
      const last = (await page.evaluate(() => window.quillpost.rows())).slice(0, 23).map(trimRow);
      if (last.join('\n') !== verse.join('\n')) fail('after the goodbye the page does not show the closing verse whole');
      else note('Q: the closing verse whole, and the reader has ended');
      const refused = await page.evaluate(() => window.refused);
      if (refused.length) fail(`the policy refused some of the site's own doing: ${refused.join('; ')}`);
    } catch (e) {
      fail(e.message);
    }

    // I ends at once; ?brief starts at page one, F1 takes no key, Q shows the verse alone.
    try {
      const quick = await newPage();
      await open(quick, '/');
      await shows(quick, 'a second visit: intro 1', expectedRows('intro-1'));
      await quick.keyboard.press('Space');
      await shows(quick, 'intro 2', expectedRows('intro-2'));
      await quick.keyboard.press('Space');
      await shows(quick, 'page one', expectedRows('page-one'));
      await quick.keyboard.press('i');
      await ended(quick);
      note('I: the reader ended at once');

      // Reading again in the same page: a fresh reader, which Ctrl-C ends as on a terminal.
      const again = await quick.evaluate(async () => {
        const got = { opened: false, bytes: 0, ends: [] };
        const line = window.quillpostLine.open({
          onOpen() { got.opened = true; },
          onData(bytes) { got.bytes += bytes.length; },
          onEnd(kind) { got.ends.push(kind); },
        });
        const since = window.quillpostLine.waitingKey();
        while (window.quillpostLine.waitingKey() <= since) await new Promise((resolve) => setTimeout(resolve, 10));
        line.send(new Uint8Array([3]));
        while (!got.ends.length) await new Promise((resolve) => setTimeout(resolve, 10));
        return got;
      });
      if (!again.opened || again.bytes < 1000 || again.ends.join() !== 'ended')
        fail(`reading again in the same page: ${JSON.stringify(again)}`);
      else note(`reading again: a new reader sent its intro (${again.bytes} bytes); Ctrl-C ended it`);

      await open(quick, '/?brief');
      await shows(quick, '?brief: page one first', expectedRows('page-one'));
      await quick.keyboard.press('F1');
      await quick.keyboard.press('e');
      await shows(quick, '?brief: F1 does nothing, E opens the menu', expectedRows('editors/menu'));
      await quick.keyboard.press('q');
      await ended(quick);
      const last = (await quick.evaluate(() => window.quillpost.rows())).slice(0, 23).map(trimRow);
      if (last.join('\n') !== expectedRows('verse').slice(0, 23).map(trimRow).join('\n')) fail('?brief: Q does not end on the verse');
      else note('?brief: Q shows the verse with no goodbye screens');
      await quick.close();
    } catch (e) {
      fail(e.message);
    }

    // Offline: once the service worker holds the site, the issue reads with the server gone.
    const cached = (p) => p.evaluate(async () => {
      const names = await caches.keys();
      const out = {};
      for (const name of names) {
        const cache = await caches.open(name);
        out[name] = {};
        for (const request of await cache.keys()) {
          const digest = await crypto.subtle.digest('SHA-256', await (await cache.match(request)).arrayBuffer());
          out[name][new URL(request.url).pathname.slice(1)] =
            Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
        }
      }
      return out;
    });
    const fileDigests = () => Object.fromEntries(readdirSync(siteDir).filter((f) => f !== 'sw.js').map((f) => [
      f, execFileSync('sha256sum', [path.join(siteDir, f)], { encoding: 'utf8' }).split(' ')[0]]));
    const versionOf = () => readFileSync(path.join(siteDir, 'sw.js'), 'utf8').match(/const version = '([0-9a-f]+)'/)[1];
    try {
      const first = versionOf();
      await until('the service worker to hold the site', async () =>
        await page.evaluate(() => navigator.serviceWorker.controller !== null) &&
        Object.keys(await cached(page)).join() === `quillpost-${first}`, 15000);
      await stopServing();
      await context.setOffline(true);
      await open(page, '/');
      await shows(page, 'offline: intro 1', expectedRows('intro-1'));
      await page.keyboard.press('Space');
      await shows(page, 'offline: intro 2', expectedRows('intro-2'));
      note('with the server stopped and the network cut, the issue reads from the cache');
      await context.setOffline(false);

      // A build caught halfway through its upload (a file that is not the one stamped) is not
      // installed: the build before it stays whole.
      await serve();
      // The new build's service worker is up, its changed style sheet not yet.
      const cssFile = path.join(siteDir, 'quillpost.css');
      const firstCss = readFileSync(cssFile);
      appendFileSync(cssFile, '/* a second build */\n');
      const secondCss = readFileSync(cssFile);
      execFileSync('bash', [path.join(root, 'tools/site_stamp.sh'), siteDir]);
      const second = versionOf();
      writeFileSync(cssFile, firstCss);
      const halfway = await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        await registration.update();
        const worker = registration.installing;
        if (!worker) return 'no new worker';
        await new Promise((resolve) => worker.addEventListener('statechange', () => {
          if (worker.state === 'redundant' || worker.state === 'activated') resolve();
        }));
        return worker.state;
      });
      const kept = Object.keys(await cached(page)).join();
      if (halfway !== 'redundant' || kept !== `quillpost-${first}`)
        fail(`a build uploaded halfway: its worker ${halfway}, caches ${kept}; want redundant and quillpost-${first}`);
      else note('a build uploaded halfway was refused; the one before stays in use');

      // The new build, uploaded whole, served from the same place.
      writeFileSync(cssFile, secondCss);
      await open(page, '/');
      const want = fileDigests();
      let have = {};
      await until('the new build to replace the cached one', async () => {
        have = await cached(page);
        return Object.keys(have).join() === `quillpost-${second}`;
      }, 15000).catch(() => fail(`the caches after a new build: ${Object.keys(have).join(' ')}; want quillpost-${second}`));
      const mixed = Object.keys(want).filter((f) => have[`quillpost-${second}`]?.[f] !== want[f]);
      if (mixed.length) fail(`the new build's cache holds other files than the build's: ${mixed.join(' ')}`);
      await open(page, '/');
      await shows(page, 'the new build: intro 1', expectedRows('intro-1'));
      const css = await page.evaluate(async () => (await fetch('quillpost.css')).text());
      if (!css.includes('a second build')) fail('after a new build the page still gets the old files');
      note(`build ${first} replaced by ${second}: one cache, every file the new build's`);
    } catch (e) {
      fail(e.message);
    }

    // The policy: the page's own files and WebAssembly compilation, and nothing else.
    try {
      writeFileSync(path.join(siteDir, 'policy_probe.js'), `window.probed = {};
  try { window.probed.eval = String(eval('1 + 1')); } catch (e) { window.probed.eval = e.name; }
  try { window.probed.fn = String(new Function('return 2')()); } catch (e) { window.probed.fn = e.name; }
  `);
      const tries = await page.evaluate(async (other) => {
        const out = {};
        // A script of the site's own origin, which tries eval and Function as page code does.
        const probe = document.createElement('script');
        probe.src = 'policy_probe.js';
        await new Promise((resolve) => { probe.onload = resolve; document.body.appendChild(probe); });
        Object.assign(out, window.probed);
        out.fetch = await fetch(`${other}/data`).then(() => 'fetched', (e) => e.name);
        const load = (element) => new Promise((resolve) => {
          element.onload = () => resolve('loaded');
          element.onerror = () => resolve('refused');
          document.body.appendChild(element);
        });
        const script = document.createElement('script');
        script.src = `${other}/code.js`;
        out.script = await load(script);
        const image = new Image();
        image.src = `${other}/picture.png`;
        out.image = await load(image);
        const inline = document.createElement('script');
        inline.textContent = 'window.inlineRan = true;';
        document.body.appendChild(inline);
        out.inline = window.inlineRan ? 'ran' : 'refused';
        try {
          const worker = new Worker(URL.createObjectURL(new Blob(['postMessage(1)'], { type: 'text/javascript' })));
          out.worker = await new Promise((resolve) => {
            worker.onmessage = () => resolve('ran');
            worker.onerror = () => resolve('refused');
            setTimeout(() => resolve('refused'), 2000);
          });
        } catch (e) { out.worker = e.name; }
        // The one thing beyond its own files the site may do: compile WebAssembly (an empty module).
        out.wasm = await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(() => 'compiled', (e) => e.name);
        out.own = await fetch('favicon.svg').then((r) => String(r.status), (e) => e.name);
        await new Promise((resolve) => setTimeout(resolve, 0));  // violation events are queued as tasks
        out.refused = window.refused.length;
        return out;
      }, foreignOrigin);
      const want = { eval: 'EvalError', fn: 'EvalError', fetch: 'TypeError', script: 'refused', image: 'refused',
                     inline: 'refused', worker: 'SecurityError', wasm: 'compiled', own: '200' };
      for (const [what, result] of Object.entries(want)) {
        if (tries[what] !== result && !(what === 'worker' && tries[what] === 'refused'))
          fail(`the policy: ${what} gave ${tries[what]}, want ${result}`);
      }
      if (tries.refused < 6) fail(`the policy reported ${tries.refused} refusals, want one for each attempt`);
      if (foreignRequests !== 0) fail(`another origin was asked ${foreignRequests} times`);
      note(`the policy refused eval, Function, a foreign fetch, script and image, an inline script and a worker; ` +
           `WebAssembly compiled (${tries.refused} refusals reported)`);
    } catch (e) {
      fail(e.message);
    }
    // Before the probe above, the site itself set off no refusal; nothing went to another origin.
    if (elsewhere.length) fail(`requests left the site: ${elsewhere.join(' ')}`);
  }
} catch (e) {
  fail(e.message);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.kill('SIGTERM');
  foreign.close();
  rmSync(siteDir, { recursive: true, force: true });
}

console.log(failures === 0 ? 'static edition in the browser: all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
