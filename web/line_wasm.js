// The static edition's line: the reader runs in this page as WebAssembly (reader.js,
// reader.wasm), one fresh instance per visit; the site's files are kept for offline reading.
(function () {
  'use strict';

  // Compiled once per page: reading again instantiates the same module afresh, and a
  // newer build arriving meanwhile never mixes with this page's files.
  let compiled = null;
  function compileReader() {
    if (!compiled) {
      compiled = WebAssembly.compileStreaming(fetch('reader.wasm'))
        .catch(() => fetch('reader.wasm').then((r) => {
          if (!r.ok) throw new Error(`reader.wasm: HTTP ${r.status}`);
          return r.arrayBuffer();
        }).then((bytes) => WebAssembly.compile(bytes)));
      compiled.catch(() => { compiled = null; });  // a failed load is tried again by the next visit
    }
    return compiled;
  }
  // The site's files, cached whole per build by sw.js, so the issue reads with the network gone;
  // registered once the page has its own, so that the worker takes them from the browser's cache.
  const pageLoaded = new Promise((resolve) => window.addEventListener('load', resolve, { once: true }));
  Promise.all([pageLoaded, compileReader()]).then(() => {
    if ('serviceWorker' in navigator) return navigator.serviceWorker.register('sw.js');
    return null;
  }).catch(() => { /* no offline copy: the page still reads */ });

  // The reader's first argument: the brief switch when the address asks for it.
  const readerArguments = () => (new URLSearchParams(location.search).has('brief') ? ['/0'] : []);

  // Key waits begun in this page, and whether a reader is in one now: for the tests and the benchmark.
  let keyWaits = 0;
  let inKeyWait = false;

  function open({ onOpen, onData, onEnd }) {
    const typed = [];      // keys from the page, not yet taken by the reader
    let closed = false;    // the page closed the line, or the reader ended
    let wake = null;       // resolves the reader's key wait

    const rouse = () => {
      if (wake) { const w = wake; wake = null; w(); }
    };
    // The line shuts once, from either end: keys typed ahead go, and a key wait returns.
    const shut = () => {
      if (closed) return false;
      closed = true;
      inKeyWait = false;
      typed.length = 0;
      rouse();
      return true;
    };
    const finish = (kind) => {
      if (shut()) onEnd(kind);
    };

    // What the reader's shell (console/web_console.cpp) calls.
    const quillpostLine = {
      write(bytes) { if (!closed) onData(bytes); },
      local(bytes) { if (!closed) onData(bytes); },  // the local display is this page's terminal
      take(buffer) {
        if (closed) return -1;
        let n = 0;
        while (typed.length && n < buffer.length) {
          const head = typed[0];
          const count = Math.min(head.length, buffer.length - n);
          buffer.set(head.subarray(0, count), n);
          n += count;
          if (count === head.length) typed.shift(); else typed[0] = head.subarray(count);
        }
        return n;
      },
      wait(timeoutMs) {
        if (closed || typed.length) return Promise.resolve();
        return new Promise((resolve) => {
          let timer = null;
          wake = () => { if (timer !== null) clearTimeout(timer); inKeyWait = false; resolve(); };
          if (timeoutMs >= 0) {
            timer = setTimeout(() => { wake = null; resolve(); }, timeoutMs);
          } else {
            keyWaits += 1;
            inKeyWait = true;
          }
        });
      },
      end() { finish('ended'); },
    };

    compileReader().then((module) => quillpostReader({
      arguments: readerArguments(),
      quillpostLine,
      preRun: [() => { if (!closed) onOpen(); }],
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      print() {},
      printErr() {},
      onAbort() { finish('dropped'); },
    })).catch(() => finish('dropped'));

    return {
      send(bytes) {
        if (closed) return;
        typed.push(new Uint8Array(bytes));
        rouse();
      },
      close: shut,
    };
  }

  window.quillpostLine = {
    edition: 'static', drawsHelp: true, open,
    // The number of key waits begun, while a reader waits for a key with no deadline; else 0.
    waitingKey: () => (inKeyWait ? keyWaits : 0),
  };
})();
