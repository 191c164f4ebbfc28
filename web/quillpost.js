// The web edition: an 80 x 25 terminal in the VGA palette, its keys and screens
// carried to and from one reader by quillpost-web.
(function () {
  'use strict';

  const columns = 80;
  const rows = 25;
  // The 16 colours of a VGA text screen, in ANSI order.
  const vgaPalette = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  const status = document.getElementById('status');
  const say = (text) => { status.textContent = text; };

  // The largest whole font size at which 80 x 25 cells fit the window.
  const fontSize = Math.max(10, Math.min(28, Math.floor(Math.min(
    (window.innerWidth - 32) / (columns * 0.6), (window.innerHeight - 80) / rows))));

  const terminal = new Terminal({
    cols: columns,
    rows: rows,
    scrollback: 0,
    theme: Object.assign({ background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
                           cursorAccent: '#000000' }, vgaPalette),
    fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', monospace",
    fontSize: fontSize,
    lineHeight: 1,
    letterSpacing: 0,
    fontWeight: 'normal',
    fontWeightBold: 'normal',        // bold is brightness on a PC screen, not a heavier face
    drawBoldTextInBrightColors: true,
    customGlyphs: true,              // box drawing and blocks drawn to fill their cells, joined without gaps
    minimumContrastRatio: 1,
    cursorStyle: 'underline',        // the PC text cursor
    cursorBlink: true,
    convertEol: false,
  });
  terminal.open(document.getElementById('screen'));

  let renderer = 'dom';
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => { webgl.dispose(); renderer = 'dom'; });
    terminal.loadAddon(webgl);
    renderer = 'webgl';
  } catch (e) {
    // No WebGL here: the DOM renderer shows the same cells.
  }

  // F1 is the reader's help key, not the browser's.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F1') event.preventDefault();
  }, true);
  window.addEventListener('help', (event) => event.preventDefault(), true);

  const socket = new WebSocket(location.origin.replace(/^http/, 'ws') + '/');
  socket.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  let opened = false;
  let ended = false;

  socket.addEventListener('open', () => {
    opened = true;
    say('Connected. Press the highlighted keys; F1 is help.');
  });
  socket.addEventListener('message', (event) => {
    terminal.write(new Uint8Array(event.data));
  });
  let closeCode = 0;
  socket.addEventListener('close', (event) => {
    ended = true;
    closeCode = event.code;
    if (event.code === 1013) say('Every line is busy. Try again in a minute.');
    else say(opened ? 'The reader has ended. Reload the page to read the issue again.'
                    : 'Every line is busy, or the board is down. Try again in a minute.');
  });
  terminal.onData((data) => {
    if (socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
  });
  terminal.focus();

  // What the page shows, for the browser test and for anyone at the console.
  window.quillpost = {
    rows() {
      const buffer = terminal.buffer.active;
      const out = [];
      for (let y = 0; y < rows; ++y) {
        const line = buffer.getLine(buffer.viewportY + y);
        out.push(line ? line.translateToString(true) : '');
      }
      return out;
    },
    renderer: () => renderer,
    opened: () => opened,
    ended: () => ended,
    closeCode: () => closeCode,
  };
})();
