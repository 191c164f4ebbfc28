// The static site against the server edition, side by side in one run on loopback in
// headless Chromium: the site's transfer file by file as a static host serves it
// (nginx, gzip), navigation to the first screen's last cell, key to screen over page
// turns, and what 500 tabs' worth of file fetches cost a plain static server.
// It prints figures and asserts nothing.
//
// usage: node site_bench.mjs SOURCE_DIR SITE_DIR READER SCREEN_ROWS DRIVER_DIR [TURNS] [NAVIGATIONS]

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import { childrenOf, freePort, loadDriver, serve, until as untilBounded } from '../tests/web/server_edition.mjs';

const [root, siteDir, reader, screenRows, driverDir, turnsArg, navigationsArg] = process.argv.slice(2);
const turns = Number(turnsArg || 1000);
const navigations = Number(navigationsArg || 20);
const chromiumPath = process.env.QUILLPOST_CHROMIUM || '/usr/bin/chromium';
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const ticksMs = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const until = (what, check, boundMs = 20000) => untilBounded(what, check, boundMs);
const expectedRows = (name) => execFileSync(screenRows, [name], { encoding: 'utf8' }).split('\n').slice(0, 25)
  .map((row) => row.replace(/ +$/, ''));
// A GET on a fresh connection: the status (0 when nothing answers) and the body's length.
function httpGet(url) {
  return new Promise((resolve) => {
    http.get(url, { agent: false }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => { bytes += chunk.length; });
      res.on('end', () => resolve({ status: res.statusCode, bytes }));
    }).on('error', () => resolve({ status: 0, bytes: 0 }));
  });
}
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
const summary = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return { p50: percentile(s, 0.5), p99: percentile(s, 0.99), max: s[s.length - 1], n: s.length };
};
const fmt = (ms) => `${ms.toFixed(2)} ms`;

// CPU time (user + system, every thread; and the main thread's to the nanosecond) and resident memory.
function processCost(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const onCpuNs = Number(readFileSync(`/proc/${pid}/schedstat`, 'utf8').split(' ')[0]);  // the main thread's, exactly
  return { cpuMs: (Number(f[11]) + Number(f[12])) * ticksMs, onCpuNs,
           rssKb: Number(status.match(/^VmRSS:\s+(\d+)/m)[1]),
           threads: Number(status.match(/^Threads:\s+(\d+)/m)[1]) };
}

const work = mkdtempSync(path.join(os.tmpdir(), 'quillpost-bench-'));
const children = [];
function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true, ...options });
  children.push(child);
  return child;
}

// The site's files: raw, and gzip as a static host compresses them (level 6; 9 for the least).
const files = readdirSync(siteDir).sort();
let raw = 0;
let gz6 = 0;
let gz9 = 0;
console.log('\n== The site, file by file');
console.log('file                 raw        gzip -6    gzip -9');
for (const f of files) {
  const bytes = readFileSync(path.join(siteDir, f));
  const a = zlib.gzipSync(bytes, { level: 6 }).length;
  const b = zlib.gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length; gz6 += a; gz9 += b;
  console.log(`${f.padEnd(20)} ${kb(bytes.length).padStart(10)} ${kb(a).padStart(10)} ${kb(b).padStart(10)}`);
}
console.log(`${'all'.padEnd(20)} ${kb(raw).padStart(10)} ${kb(gz6).padStart(10)} ${kb(gz9).padStart(10)}   (goal: at most 300 KB)`);

// nginx serving the site with gzip, as a static host does.
const nginxPort = await freePort();
writeFileSync(path.join(work, 'nginx.conf'), `daemon off; worker_processes 1; pid ${work}/nginx.pid;
error_log ${work}/nginx-error.log;
events { worker_connections 512; }
http {
  include /etc/nginx/mime.types; default_type application/octet-stream; access_log off;
  client_body_temp_path ${work}/cb; proxy_temp_path ${work}/px; fastcgi_temp_path ${work}/fc;
  uwsgi_temp_path ${work}/uw; scgi_temp_path ${work}/sc;
  gzip on; gzip_comp_level 6; gzip_min_length 256;
  gzip_types text/css application/javascript application/wasm image/svg+xml;
  server { listen 127.0.0.1:${nginxPort}; root ${siteDir}; }
}
`);
start('nginx', ['-e', `${work}/nginx-error.log`, '-p', work, '-c', `${work}/nginx.conf`]);
const staticOrigin = `http://127.0.0.1:${nginxPort}`;

// The server edition: tools/web.sh running one reader per tab.
await until('nginx', async () => (await httpGet(staticOrigin + '/')).status === 200);
const web = await serve(root, reader, { maxforks: 64 });
const serverOrigin = web.url.replace(/\/$/, '');

const { chromium } = await loadDriver(root, driverDir);
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true,
                                        args: ['--no-sandbox', '--enable-unsafe-swiftshader'] });

// In the page: every terminal the page makes is watched, and each render that shows the
// wanted rows is timed (from navigation, or from the last keydown).
function instrument() {
  const qp = { terminals: [], want: null, compare: 25, keyAt: null, bytesAt: null, firstScreenAt: null,
               latencies: [], toBytes: [] };
  window.qpBench = qp;
  const rowsOf = (t) => {
    const b = t.buffer.active;
    const out = [];
    for (let y = 0; y < qp.compare; ++y) out.push((b.getLine(b.viewportY + y)?.translateToString(true) || '').replace(/ +$/, ''));
    return out.join('\n');
  };
  const rendered = (t) => {
    if (!qp.want || rowsOf(t) !== qp.want) return;
    const now = performance.now();
    if (qp.keyAt !== null) {
      qp.latencies.push(now - qp.keyAt);
      if (qp.bytesAt !== null) qp.toBytes.push(qp.bytesAt - qp.keyAt);
      qp.keyAt = null;
      qp.bytesAt = null;
    } else if (qp.firstScreenAt === null) {
      qp.firstScreenAt = now;
    }
  };
  let real;
  Object.defineProperty(globalThis, 'Terminal', {
    configurable: true,
    get() { return real; },
    set(T) {
      real = class extends T {
        constructor(...a) {
          super(...a);
          qp.terminals.push(this);
          this.onRender(() => rendered(this));
        }
        // The first bytes after a key: the reader's answer has reached the page's terminal.
        write(data, callback) {
          if (qp.keyAt !== null && qp.bytesAt === null && data.length) qp.bytesAt = performance.now();
          return super.write(data, callback);
        }
      };
    },
  });
  window.addEventListener('keydown', () => { qp.keyAt = performance.now(); qp.bytesAt = null; }, true);
}

const intro = expectedRows('intro-1').join('\n');
const pages = [expectedRows('editors/a/1').slice(0, 23).join('\n'), expectedRows('editors/a/2').slice(0, 23).join('\n')];

// A first visit as the browser sees it through nginx's gzip: every request, the service
// worker's included, until the offline copy is whole.
{
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const seen = [];
  context.on('requestfinished', (request) => seen.push(request));
  const page = await context.newPage();
  await page.goto(staticOrigin + '/');
  await until('the offline copy', () => page.evaluate(async () => (await caches.keys()).length === 1 &&
    navigator.serviceWorker.controller !== null));
  await pause(500);
  let body = 0;
  let headers = 0;
  const names = [];
  for (const request of seen) {
    const sizes = await request.sizes();
    body += sizes.responseBodySize;
    headers += sizes.responseHeadersSize;
    names.push(new URL(request.url()).pathname.slice(1) || '/');
  }
  console.log(`first visit through nginx (gzip): ${seen.length} requests, ${kb(body)} of bodies and ` +
              `${kb(headers)} of headers; ${names.join(' ')}`);
  await context.close();
}

// Navigation to the first screen's last cell: a fresh browser profile each time (nothing cached),
// and for the static site also a return visit (its service worker and the compiled module cached).
async function firstScreen(origin, context) {
  const own = !context;
  context = context || await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.addInitScript((want) => { window.qpBench.want = want; }, intro);
  await page.goto(origin + '/');
  const at = await until('the first screen', () => page.evaluate(() => window.qpBench.firstScreenAt), 20000);
  await page.close();
  if (own) await context.close();
  return at;
}
console.log(`\n== Navigation to the first screen's last cell (${navigations} each, interleaved)`);
const nav = { static: [], server: [], staticReturn: [] };
const returning = await browser.newContext({ viewport: { width: 1280, height: 800 } });
await firstScreen(staticOrigin, returning);
await until('the service worker', async () => {
  const p = await returning.newPage();
  await p.goto(staticOrigin + '/');
  const ok = await p.evaluate(async () => (await caches.keys()).length === 1 && navigator.serviceWorker.controller !== null);
  await p.close();
  return ok;
});
for (let i = 0; i < navigations; ++i) {
  nav.static.push(await firstScreen(staticOrigin));
  nav.server.push(await firstScreen(serverOrigin));
  nav.staticReturn.push(await firstScreen(staticOrigin, returning));
}
await until('the navigations\' readers to end', () => web.readers().length === 0, 10000);
for (const [name, label] of [['static', 'static site, first visit'], ['staticReturn', 'static site, return visit (offline copy)'],
                             ['server', 'server edition (tools/web.sh)']]) {
  const s = summary(nav[name]);
  console.log(`${label.padEnd(42)} p50 ${fmt(s.p50)}  max ${fmt(s.max)}   (goal: under 300 ms)`);
}

// Key to screen: keydown to the render that shows the next page, page one to two and back.
const rowsNow = (page, compare) => page.evaluate((n) => {
  const b = window.qpBench.terminals[0]?.buffer.active;
  const rows = [];
  for (let y = 0; y < n; ++y) rows.push((b?.getLine(y)?.translateToString(true) || '').replace(/ +$/, ''));
  return rows.join('\n');
}, compare);
async function openArticle(origin) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(instrument);
  const page = await context.newPage();
  await page.goto(origin + '/');
  const server = origin === serverOrigin;
  const visit = server ? web.visit(page) : null;
  let mark = 0;
  // The reader waits for a key: the server's, seen through /proc; the page's, by its line's key waits.
  const ready = async () => {
    if (server) return until('the reader to wait', () => visit.settled());
    mark = await until('the reader to wait', () => page.evaluate((m) => {
      const w = window.quillpostLine.waitingKey();
      return w > m ? w : 0;
    }, mark));
    return mark;
  };
  for (const [key, name, compare] of [[null, 'intro-1', 25], ['Space', 'intro-2', 25], ['Space', 'page-one', 25],
                                       ['e', 'editors/menu', 25], ['a', 'editors/a/1', 23]]) {
    if (key) await page.keyboard.press(key);
    const want = expectedRows(name).slice(0, compare).join('\n');
    await until(name, async () => (await rowsNow(page, compare)) === want);
    await ready();
  }
  await page.evaluate(() => { window.qpBench.compare = 23; });
  return { context, page, readerPid: server ? visit.reader() : null, ready };
}
async function turnPages(tab, count, offset) {
  for (let i = 0; i < count; ++i) {
    const to = (offset + i + 1) % 2;
    await tab.page.evaluate((want) => { window.qpBench.want = want; }, pages[to]);
    const before = await tab.page.evaluate(() => window.qpBench.latencies.length);
    await tab.page.keyboard.press(to === 1 ? 'd' : 'u');
    await until('the page turn', () => tab.page.evaluate((n) => window.qpBench.latencies.length > n, before));
    await tab.ready();
  }
}
console.log(`\n== Key to screen over ${turns} page turns each (keydown to the render of the new page, interleaved by 100)`);
const tabs = { static: await openArticle(staticOrigin), server: await openArticle(serverOrigin) };
const serverReaderBefore = processCost(tabs.server.readerPid);
for (let done = 0; done < turns; done += 100) {
  const n = Math.min(100, turns - done);
  await turnPages(tabs.static, n, done);
  await turnPages(tabs.server, n, done);
}
const serverReaderAfter = processCost(tabs.server.readerPid);
for (const [name, label] of [['static', 'static site (WebAssembly in the page)'], ['server', 'server edition (round trip)']]) {
  const s = summary(await tabs[name].page.evaluate(() => window.qpBench.latencies));
  console.log(`${label.padEnd(42)} p50 ${fmt(s.p50)}  p99 ${fmt(s.p99)}  max ${fmt(s.max)}  (n ${s.n}; goal: p99 under 16.7 ms)`);
  const b = summary(await tabs[name].page.evaluate(() => window.qpBench.toBytes));
  console.log(`${'  of which keydown to the answer\'s bytes'.padEnd(42)} p50 ${fmt(b.p50)}  p99 ${fmt(b.p99)}  max ${fmt(b.max)}  ` +
              '(the rest waits for the frame xterm.js draws in)');
}
console.log(`server edition's reader for this tab: ${serverReaderAfter.rssKb} KB resident, ` +
            `${((serverReaderAfter.onCpuNs - serverReaderBefore.onCpuNs) / 1000 / turns).toFixed(0)} µs of CPU per key`);
for (const tab of Object.values(tabs)) await tab.context.close();

// The server's cost per reader: 500 tabs' worth of file fetches from python3 -m http.server,
// then a tab reading for a while, which asks the server nothing.
console.log('\n== A plain static server (python3 -m http.server) and 500 tabs');
const plainPort = await freePort();
const plain = start('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '--directory', siteDir, String(plainPort)]);
let requests = 0;
plain.stderr.on('data', (chunk) => { requests += String(chunk).split('\n').filter((l) => l.includes('"GET ')).length; });
const plainOrigin = `http://127.0.0.1:${plainPort}`;
await until('the static server', async () => (await httpGet(plainOrigin + '/')).status === 200);
await pause(200);
const idle = processCost(plain.pid);
const startedAt = Date.now();
let sent = 0;
const queue = [];
for (let tab = 0; tab < 500; ++tab) for (const f of files) queue.push(f === 'index.html' ? '/' : `/${f}`);
const queued = queue.length;
await Promise.all(Array.from({ length: 16 }, async () => {
  while (queue.length) {
    const r = await httpGet(plainOrigin + queue.shift());
    sent += r.bytes;
  }
}));
const fetchedIn = Date.now() - startedAt;
const loaded = processCost(plain.pid);
console.log(`500 tabs: ${queued} files, ${(sent / 1048576).toFixed(1)} MB in ${(fetchedIn / 1000).toFixed(1)} s; ` +
            `the server used ${(loaded.cpuMs - idle.cpuMs).toFixed(0)} ms of CPU ` +
            `(${((loaded.cpuMs - idle.cpuMs) / 500).toFixed(1)} ms a tab), one process, ${loaded.rssKb} KB resident, ` +
            `${childrenOf(plain.pid).length} child processes`);

const reading = await browser.newContext({ viewport: { width: 1280, height: 800 } });
await reading.addInitScript(instrument);
const readingPage = await reading.newPage();
await readingPage.goto(plainOrigin + '/?brief');
await until('page one', () => readingPage.evaluate(() => window.quillpostLine.waitingKey() > 0));
await pause(500);
const requestsBefore = requests;
const before = processCost(plain.pid);
let waits = 1;
for (let i = 0; i < 202; ++i) {
  await readingPage.keyboard.press(i === 0 ? 'e' : i === 1 ? 'a' : i % 2 ? 'u' : 'd');
  waits += 1;
  await until('the next key wait', () => readingPage.evaluate((n) => window.quillpostLine.waitingKey() >= n, waits));
}
await pause(500);
const after = processCost(plain.pid);
console.log(`a tab reading 200 pages after the files came: ${requests - requestsBefore} requests, ` +
            `${((after.onCpuNs - before.onCpuNs) / 1e6).toFixed(1)} ms of the server's CPU, ${childrenOf(plain.pid).length} processes started`);
await reading.close();

await browser.close();
await web.stop();
// Every server this run started ends with it: asked first, then made to.
const ended = (child) => child.exitCode !== null || child.signalCode !== null;
for (const child of children) { try { process.kill(-child.pid, 'SIGTERM'); } catch { /* gone */ } }
await untilBounded('the servers to end', () => children.every(ended), 3000).catch(() => {
  for (const child of children) if (!ended(child)) { try { process.kill(-child.pid, 'SIGKILL'); } catch { /* gone */ } }
});
rmSync(work, { recursive: true, force: true });
