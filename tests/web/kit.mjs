// What the browser tests and the site's benchmark share: waiting on a condition, free
// ports, plain HTTP requests, the expected rows of stored screens and a process's children.

import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until check() returns a true value, looking every stepMs, up to a bound.
export async function until(what, check, boundMs = 15000, stepMs = 20) {
  const deadline = Date.now() + boundMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} after ${boundMs} ms`);
    await pause(stepMs);
  }
}

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// A GET on a fresh connection: the status (0 when nothing answers) and the body's length.
export function httpGet(url) {
  return new Promise((resolve) => {
    http.get(url, { agent: false }, (res) => {
      let bytes = 0;
      res.on('data', (chunk) => { bytes += chunk.length; });
      res.on('end', () => resolve({ status: res.statusCode, bytes }));
    }).on('error', () => resolve({ status: 0, bytes: 0 }));
  });
}

export const trimRow = (row) => row.replace(/ +$/, '');

// The 25 rows of a stored screen as the console's own display interpreter lays them out.
export const expectedRows = (screenRows, name) =>
  execFileSync(screenRows, [name], { encoding: 'utf8' }).split('\n').slice(0, 25);

// The processes whose parent is pid.
export function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return out;
}
