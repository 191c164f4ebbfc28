// The web edition in a real browser: tools/web.sh serves the issue, headless
// Chromium (driven by playwright-core) reads the rows back from xterm.js's buffer
// and presses keys only once the reader waits for one.
//
// usage: node browser_test.mjs SOURCE_DIR READER SCREEN_ROWS

import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [root, reader, screenRows] = process.argv.slice(2);
const chromiumPath = process.env.QUILLPOST_CHROMIUM || '/usr/bin/chromium';
let failures = 0;
const fail = (what) => { console.log(`FAIL: ${what}`); failures += 1; };
const note = (what) => console.log(`[  browser ] ${what}`);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until check() returns a true value, looking every 20 ms, up to a bound.
async function until(what, check, boundMs) {
  const deadline = Date.now() + boundMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${boundMs} ms`);
    await pause(20);
  }
}

// Rows of stored screens as the console's own display interpreter lays them out.
function expectedRows(name) {
  return execFileSync(screenRows, [name], { encoding: 'utf8' }).split('\n').slice(0, 25);
}
const trimRow = (row) => row.replace(/ +$/, '');

// The readers that websocketd runs: its children.
function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === pid) out.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return out;
}

// The calls a reader blocks in while it waits for a key (x86-64 and arm64 numbers). A
// timeout longer than any key sequence waits for is a limit of the visit's (idle, time left).
const keyWait = (timeout) => BigInt.asIntN(32, timeout) < 0n || BigInt.asIntN(32, timeout) > 2000n;
const waitCalls = process.arch === 'arm64'
  ? { 63: (a) => a[0] === 0n, 73: (a) => a[2] === 0n, 72: (a) => a[4] === 0n, 22: (a) => keyWait(a[3]) }
  : { 0: (a) => a[0] === 0n, 7: (a) => keyWait(a[2]), 271: (a) => a[2] === 0n,
      23: (a) => a[4] === 0n, 270: (a) => a[4] === 0n, 232: (a) => keyWait(a[3]), 281: (a) => keyWait(a[3]) };
function readsOf(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/io`, 'utf8').match(/^syscr: (\d+)$/m);
    return m ? Number(m[1]) : -1;
  } catch { return -1; }
}
function waitsForKey(pid) {
  let line;
  try { line = readFileSync(`/proc/${pid}/syscall`, 'utf8').trim().split(' '); } catch { return false; }
  const check = waitCalls[Number(line[0])];
  return check !== undefined && check(line.slice(1, 7).map((v) => BigInt(v)));
}

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

function httpStatus(url) {
  return new Promise((resolve) => {
    http.get(url, (res) => { res.resume(); resolve(res.statusCode); }).on('error', () => resolve(0));
  });
}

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

const port = await freePort();
const origin = `http://127.0.0.1:${port}`;
const maxforks = 2;
const server = spawn('bash', [path.join(root, 'tools/web.sh'), '--address', '127.0.0.1', '--port', String(port),
                             '--maxforks', String(maxforks), '--reader', reader],
                     { detached: true, stdio: ['ignore', 'inherit', 'inherit'] });
let serverExited = false;
server.on('exit', () => { serverExited = true; });
let browser;

try {
  // web.sh installs xterm.js and the browser driver (npm ci) before it serves.
  await until('the web server', async () => serverExited ? Promise.reject(new Error('web.sh ended'))
                                                         : (await httpStatus(origin + '/')) === 200, 240000);
  const pid = server.pid;  // web.sh execs websocketd
  const readers = () => childrenOf(pid);

  // Only the page's own origin may open a reader.
  const foreign = await upgradeStatus(port, 'http://elsewhere.example');
  if (foreign !== 403) fail(`an upgrade from a foreign origin got ${foreign}, want 403`);
  const own = await upgradeStatus(port, origin);
  if (own !== 101) fail(`an upgrade from the page's own origin got ${own}, want 101`);
  await until('the raw connection\'s reader to end', () => readers().length === 0, 5000);

  const { chromium } = await import(pathToFileURL(path.join(root, 'web/node_modules/playwright-core/index.mjs')).href);
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                    args: ['--no-sandbox', '--enable-unsafe-swiftshader'] });
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.on('pageerror', (e) => fail(`the page threw: ${e.message}`));
  await page.goto(origin + '/');
  const readerPid = await until('a reader for the page', () => readers()[0], 10000);
  let readMark = -1;

  // Waits until the page shows these rows and the reader waits for a key after writing them.
  async function shows(label, want, rowsToCompare = 25) {
    want = want.slice(0, rowsToCompare).map(trimRow);
    let got = [];
    try {
      await until(label, async () => {
        got = (await page.evaluate(() => window.quillpost.rows())).slice(0, rowsToCompare).map(trimRow);
        return got.join('\n') === want.join('\n') && readsOf(readerPid) > readMark && waitsForKey(readerPid);
      }, 15000);
      readMark = readsOf(readerPid);
      note(`${label}: ${rowsToCompare} rows as expected; row 1: ${JSON.stringify(got[0].slice(0, 60))}`);
    } catch {
      const at = want.findIndex((row, i) => row !== got[i]);
      throw new Error(`${label}: the page's rows differ from the expected, first at row ${at + 1}\n` +
                      `  want: ${JSON.stringify(want[at])}\n  got:  ${JSON.stringify(got[at])}`);
    }
  }

  // One walk through the issue; the first screen that differs ends it.
  try {
    note(`renderer: ${await page.evaluate(() => window.quillpost.renderer())}`);
    await shows('intro 1', expectedRows('intro-1'));
    await page.keyboard.press('Space');
    await shows('intro 2', expectedRows('intro-2'));
    await page.keyboard.press('Space');
    await shows('page one', expectedRows('page-one'));

    // F1 reaches the reader, which has no local display here: no box, and the next key acts
    // at once; the browser itself must not act on F1.
    await page.evaluate(() => window.addEventListener('keydown', (e) => {
      if (e.key === 'F1') window.f1Prevented = e.defaultPrevented;
    }, true));
    await page.keyboard.press('F1');
    await shows('F1: no help box (page one stays)', expectedRows('page-one'));
    if (await page.evaluate(() => window.f1Prevented) !== true) fail('the page let the browser act on F1');
    await page.keyboard.press('e');
    await shows('E after F1: Editors\' Corner menu at once', expectedRows('editors/menu'));
    await page.keyboard.press('a');
    await shows('A: the first article, page 1', expectedRows('editors/a/1'), 23);
    await page.keyboard.press('PageDown');
    await shows('PgDn: page 2', expectedRows('editors/a/2'), 23);
    await page.keyboard.press('ArrowUp');
    await shows('Up: page 1 again', expectedRows('editors/a/1'), 23);
    await page.keyboard.press('ArrowRight');
    await shows('Right: page 2 again', expectedRows('editors/a/2'), 23);
    await page.keyboard.press('PageUp');
    await shows('PgUp: page 1 again', expectedRows('editors/a/1'), 23);
    await page.keyboard.press('Escape');
    await shows('Esc: back to the menu', expectedRows('editors/menu'));
    await page.keyboard.press('r');
    await shows('R: page one', expectedRows('page-one'));
    await page.keyboard.press('q');
    await shows('Q: the goodbye', expectedRows('goodbye-1'));
    await page.keyboard.press('Space');
    await shows('the second goodbye screen', expectedRows('goodbye-2'));
    await page.keyboard.press('Space');
    await until('the reader to end after the goodbye', async () =>
      await page.evaluate(() => window.quillpost.ended()) && !readers().includes(readerPid), 5000);
    const verse = expectedRows('verse').map(trimRow);
    const last = (await page.evaluate(() => window.quillpost.rows())).map(trimRow);
    if (last.join('\n') !== verse.join('\n')) fail('after the goodbye the page does not show the closing verse');
    note('after the goodbye the closing verse stays on the page, the reader has ended and the page says so');
  } catch (e) {
    fail(e.message);
  }
  await page.close();
  await until('the walk\'s reader to end', () => readers().length === 0, 5000);

  // At most maxforks readers at once; the next page is refused and says so.
  const pages = [];
  for (let i = 0; i < maxforks; ++i) {
    const p = await context.newPage();
    await p.goto(origin + '/');
    await until(`reader ${i + 1} of ${maxforks}`, () => readers().length === i + 1, 10000);
    pages.push(p);
  }
  const extra = await context.newPage();
  await extra.goto(origin + '/');
  await until('the page over the limit to be refused', () => extra.evaluate(() => window.quillpost.ended()), 10000)
    .then(async () => {
      if (await extra.evaluate(() => window.quillpost.opened())) fail('a page over --maxforks got a reader');
      note(`with ${maxforks} readers running a further page is refused: ` +
           JSON.stringify(await extra.evaluate(() => document.getElementById('status').textContent)));
    })
    .catch((e) => fail(e.message));
  if (readers().length !== maxforks) fail(`${readers().length} readers run, want ${maxforks}`);

  // Closing a tab ends its reader; closing the last leaves none.
  const closing = readers();
  const started = Date.now();
  await pages[0].close();
  await until('one reader to end', () => readers().length === maxforks - 1, 5000)
    .then(() => note(`closing a tab ended its reader in ${Date.now() - started} ms`))
    .catch((e) => fail(e.message));
  await pages[1].close();
  await until('no reader left', () => readers().length === 0, 5000).catch((e) => fail(e.message));
  const orphans = closing.filter((p) => { try { readFileSync(`/proc/${p}/stat`); return true; } catch { return false; } });
  if (orphans.length) fail(`readers still running after their tabs closed: ${orphans.join(' ')}`);
  else note('every tab closed: no reader left running');
} catch (e) {
  fail(e.message);
} finally {
  if (browser) await browser.close().catch(() => {});
  try { process.kill(-server.pid, 'SIGTERM'); } catch { /* already gone */ }
}

console.log(failures === 0 ? 'web edition in the browser: all checks passed' : `${failures} checks failed`);
process.exit(failures === 0 ? 0 : 1);
