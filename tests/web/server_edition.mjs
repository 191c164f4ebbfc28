// The server edition for the browser tests: tools/web.sh serving the built reader, and the
// readers it runs, watched through /proc to tell when one waits for a key.

import { spawn, execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, chmodSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until check() returns a true value, looking every 20 ms, up to a bound.
export async function until(what, check, boundMs) {
  const deadline = Date.now() + boundMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${boundMs} ms`);
    await pause(20);
  }
}

// Rows of stored screens as the console's own display interpreter (the program given) lays
// them out, each screen read once.
export function storedScreens(program) {
  const stored = new Map();
  return (name) => {
    if (!stored.has(name)) stored.set(name, execFileSync(program, [name], { encoding: 'utf8' }).split('\n').slice(0, 25));
    return stored.get(name);
  };
}

// playwright-core, the development dependency, installed for the tests in a folder of their
// own (web/ itself may hold only what readers need).
export async function loadDriver(root, folder) {
  const lock = path.join(root, 'web/package-lock.json');
  const mark = path.join(folder, 'node_modules/.quillpost-lock');
  if (!existsSync(mark) || readFileSync(mark, 'utf8') !== readFileSync(lock, 'utf8')) {
    mkdirSync(folder, { recursive: true });
    copyFileSync(path.join(root, 'web/package.json'), path.join(folder, 'package.json'));
    copyFileSync(lock, path.join(folder, 'package-lock.json'));
    execFileSync('npm', ['ci', '--no-audit', '--no-fund', '--ignore-scripts', '--loglevel=error'],
                 { cwd: folder, stdio: ['ignore', 'inherit', 'inherit'] });
    copyFileSync(lock, mark);
  }
  return import(pathToFileURL(path.join(folder, 'node_modules/playwright-core/index.mjs')).href);
}

export function childrenOf(pid) {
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
export const alive = (pid) => existsSync(`/proc/${pid}/stat`);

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

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export function httpStatus(url) {
  return new Promise((resolve) => {
    http.get(url, (res) => { res.resume(); resolve(res.statusCode); }).on('error', () => resolve(0));
  });
}

// Every file the page names is served beside it: the script may copy only the files it knew of.
function servePageFiles(root) {
  const site = path.join(root, 'build/web');
  const page = readFileSync(path.join(root, 'web/index.html'), 'utf8');
  for (const [, name] of page.matchAll(/(?:src|href)="([\w.-]+)"/g)) {
    const source = path.join(root, 'web', name);
    if (!existsSync(path.join(site, name)) && existsSync(source)) copyFileSync(source, path.join(site, name));
  }
}

// Starts tools/web.sh on a free port: { url, port, pid, readers(), visit(page), stop() }.
// idle (for example '2s') serves the reader through a wrapper that passes --idle.
export async function serve(root, reader, { maxforks = 2, idle = null } = {}) {
  let program = reader;
  let scratch = null;
  if (idle) {
    scratch = mkdtempSync(path.join(os.tmpdir(), 'quillpost-web-'));
    program = path.join(scratch, 'reader');
    writeFileSync(program, `#!/bin/sh\nexec '${reader}' --idle ${idle} "$@"\n`);
    chmodSync(program, 0o755);
  }
  const port = await freePort();
  const url = `http://127.0.0.1:${port}/`;
  const server = spawn('bash', [path.join(root, 'tools/web.sh'), '--address', '127.0.0.1', '--port', String(port),
                               '--maxforks', String(maxforks), '--reader', program],
                       { detached: true, stdio: ['ignore', 'inherit', 'inherit'] });
  let exited = false;
  server.on('exit', () => { exited = true; });
  // web.sh installs xterm.js (npm ci) before it serves.
  await until('the web server', async () => exited ? Promise.reject(new Error('web.sh ended'))
                                                   : (await httpStatus(url)) === 200, 240000);
  servePageFiles(root);
  const pid = server.pid;  // web.sh execs the server
  const readers = () => childrenOf(pid);
  const claimed = new Set();

  // A page's reader: the one it has, or else the newest that no other page has claimed.
  function visit(page) {
    let current = null;
    let mark = -1;
    const mine = () => {
      if (current !== null && alive(current)) return current;
      const free = readers().filter((p) => !claimed.has(p));
      if (free.length === 0) return null;
      current = Math.max(...free);
      claimed.add(current);
      mark = -1;
      return current;
    };
    return {
      page,
      reader: mine,
      // True once the reader has read since the last settled screen and waits for a key again.
      settled() {
        const p = mine();
        if (p === null || readsOf(p) <= mark || !waitsForKey(p)) return false;
        mark = readsOf(p);
        return true;
      },
    };
  }

  return {
    url, port, pid, readers, visit,
    async stop() {
      try { process.kill(-pid, 'SIGTERM'); } catch { /* already gone */ }
      await until('the web server to stop', () => exited, 10000).catch(() => {});
      if (scratch) rmSync(scratch, { recursive: true, force: true });
    },
  };
}
