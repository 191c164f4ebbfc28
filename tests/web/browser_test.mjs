// The web edition in a real browser: headless Chromium (driven by playwright-core) runs the
// cases of cases.mjs against the server edition (tools/web.sh and one reader per tab), and
// the server's own checks: the origin of an upgrade, the limit of readers, closing tabs.
//
// usage: node browser_test.mjs SOURCE_DIR READER SCREEN_ROWS DRIVER_DIR [CASE_NAME_PART]

import { readFileSync } from 'node:fs';
import http from 'node:http';
import { cases } from './cases.mjs';
import { serve, until, loadDriver, alive, storedScreens } from './server_edition.mjs';

const [root, reader, screenRows, driverDir, only] = process.argv.slice(2);
const chromiumPath = process.env.QUILLPOST_CHROMIUM || '/usr/bin/chromium';
let failures = 0;
const fail = (what) => { console.log(`FAIL: ${what}`); failures += 1; };
const note = (what) => console.log(`[  browser ] ${what}`);

const expectedRows = storedScreens(screenRows);

// A WebSocket upgrade request with the given Origin: 101 when accepted, else the HTTP status.
function upgradeStatus(port, origin) {
  return new Promise((resolve) => {
    const req = http.request({ host: '127.0.0.1', port, path: '/', headers: {
      Connection: 'Upgrade', Upgrade: 'websocket', Origin: origin, 'Sec-WebSocket-Version': '13',
      'Sec-WebSocket-Key': 'cXVpbGxwb3N0LXRlc3Qta2V5' } });
    req.on('upgrade', (res, socket) => { socket.destroy(); resolve(101); });
    req.on('response', (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', () => resolve(0));
    req.end();
  });
}

// One server per set of options, started when a case first asks for it.
const sites = new Map();
const server = {
  name: 'server',
  drawsHelp: false,
  hasLines: true,
  endsTold: true,   // the server closes an ended visit otherwise than a dropped line
  async site(options = {}) {
    const key = JSON.stringify(options);
    if (!sites.has(key)) sites.set(key, await serve(root, reader, options));
    return sites.get(key);
  },
};

let browser;
try {
  const site = await server.site();
  const { chromium } = await loadDriver(root, driverDir);
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                    args: ['--no-sandbox', '--enable-unsafe-swiftshader'] });
  const t = { browser, expectedRows, note, fail, until };

  for (const c of cases) {
    if (only && !c.name.includes(only)) continue;
    if (c.only && !c.only(server)) continue;
    note(`== ${server.name}: ${c.name}`);
    const before = failures;
    await c.run(server, t).catch((e) => fail(`${c.name}: ${e.message}`));
    await until('the case\'s readers to end', () => site.readers().length === 0, 10000)
      .catch((e) => fail(`${c.name}: ${e.message}`));
    note(`${failures === before ? 'ok' : 'FAILED'}: ${c.name}`);
  }

  if (!only) {
    // Only the page's own origin may open a reader.
    const origin = site.url.replace(/\/$/, '');
    const foreign = await upgradeStatus(site.port, 'http://elsewhere.example');
    if (foreign !== 403) fail(`an upgrade from a foreign origin got ${foreign}, want 403`);
    const own = await upgradeStatus(site.port, origin);
    if (own !== 101) fail(`an upgrade from the page's own origin got ${own}, want 101`);
    await until('the raw connection\'s reader to end', () => site.readers().length === 0, 5000).catch((e) => fail(e.message));

    // At most maxforks readers at once; closing a tab ends its reader.
    const maxforks = 2;
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const pages = [];
    for (let i = 0; i < maxforks; ++i) {
      const p = await context.newPage();
      await p.goto(site.url);
      await until(`reader ${i + 1} of ${maxforks}`, () => site.readers().length === i + 1, 10000);
      pages.push(p);
    }
    const extra = await context.newPage();
    await extra.goto(site.url);
    await until('the page over the limit to wait for a line',
                async () => (await extra.evaluate(() => window.quillpost.state())) === 'waiting', 10000)
      .catch((e) => fail(e.message));
    if (await extra.evaluate(() => window.quillpost.visits()) !== 0) fail('a page over --maxforks got a reader');
    await extra.close();
    if (site.readers().length !== maxforks) fail(`${site.readers().length} readers run, want ${maxforks}`);
    const closing = site.readers();
    const started = Date.now();
    await pages[0].close();
    await until('one reader to end', () => site.readers().length === maxforks - 1, 5000)
      .then(() => note(`closing a tab ended its reader in ${Date.now() - started} ms`))
      .catch((e) => fail(e.message));
    await pages[1].close();
    await until('no reader left', () => site.readers().length === 0, 5000).catch((e) => fail(e.message));
    const orphans = closing.filter(alive);
    if (orphans.length) fail(`readers still running after their tabs closed: ${orphans.join(' ')}`);
    else note('every tab closed: no reader left running');
    await context.close();
  }
} catch (e) {
  fail(e.message);
} finally {
  if (browser) await browser.close().catch(() => {});
  for (const site of sites.values()) await site.stop();
}

console.log(failures === 0 ? 'web edition in the browser: all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
