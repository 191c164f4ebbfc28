// The server edition's line: one WebSocket to the server at /, one reader behind it.
(function () {
  'use strict';

  // Close codes the server sends once a visit has begun.
  const closeNormal = 1000;
  const closeTryAgainLater = 1013;
  // The largest message the server takes; a paste goes as several.
  const messageMax = 4096;

  window.quillpostLine = {
    edition: 'server',
    drawsHelp: false,   // the reader runs on the server, which has no display of its own
    open(handlers) {
      const socket = new WebSocket(location.origin.replace(/^http/, 'ws') + '/');
      socket.binaryType = 'arraybuffer';
      let opened = false;
      let done = false;
      socket.addEventListener('open', () => {
        opened = true;
        handlers.onOpen();
      });
      socket.addEventListener('message', (event) => {
        if (!done) handlers.onData(new Uint8Array(event.data));
      });
      socket.addEventListener('close', (event) => {
        if (done) return;
        done = true;
        // A server that refuses at the upgrade never opens: that reads as no answer.
        let kind = 'unreachable';
        if (event.code === closeTryAgainLater) kind = 'busy';
        else if (opened) kind = event.code === closeNormal ? 'ended' : 'dropped';
        handlers.onEnd(kind);
      });
      return {
        send(bytes) {
          if (done || socket.readyState !== WebSocket.OPEN) return;
          for (let at = 0; at < bytes.length; at += messageMax)
            socket.send(bytes.subarray(at, at + messageMax));
        },
        close() {
          done = true;
          socket.close();
        },
      };
    },
  };
})();
