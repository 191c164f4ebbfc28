// The web edition's page: the 80 x 25 screen fitted to any window, keys from a keyboard, the
// key bar or taps on the screen, the page's own screens around a visit, and the screen's text
// for assistive technology. The line to a reader is window.quillpostLine (loaded before this).
(function () {
  'use strict';

  const columns = 80;
  const rows = 25;
  const line = window.quillpostLine;
  // The 16 colours of a VGA text screen, in ANSI order.
  const vgaPalette = {
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };

  // ---- Reading the screen's rows: the keys a screen names, and its words.

  // What a key named on screen as <NAME> sends: the bytes its key sends in a terminal.
  const f1Bytes = '\x1bOP';
  function tokenBytes(name) {
    if (/^[A-Za-z0-9?]$/.test(name)) return name;
    const named = { ESC: '\x1b', ENTER: '\r', RETURN: '\r', SPACE: ' ', F1: f1Bytes };
    return named[name.toUpperCase()] ?? null;
  }

  // The keys that one row of text names, each with its first and last column (0-based).
  function rowKeys(text) {
    const found = [];
    for (const m of text.matchAll(/<([^<>\s]{1,11})>/g)) {
      const bytes = tokenBytes(m[1]);
      if (bytes !== null) found.push({ first: m.index, last: m.index + m[0].length - 1, bytes });
    }
    return found;
  }

  // The key named on screen nearest to a point (in cells, fractional), if one lies within
  // reach pixels of it; cellWidth and cellHeight turn cells into pixels.
  function keyAt(screenRows, column, row, cellWidth, cellHeight, reach) {
    let best = null;
    let bestDistance = Infinity;
    screenRows.forEach((text, y) => {
      for (const key of rowKeys(text)) {
        const dx = Math.max(key.first - column, 0, column - (key.last + 1)) * cellWidth;
        const dy = Math.max(y - row, 0, row - (y + 1)) * cellHeight;
        const distance = Math.hypot(dx, dy);
        if (distance <= reach && distance < bestDistance) {
          best = key.bytes;
          bestDistance = distance;
        }
      }
    });
    return best;
  }

  const waitsForAnyKey = (screenRows) => /press any key/i.test(screenRows.join('\n'));

  // Drawing characters, blocks, shades and the art's symbols say nothing to a listener.
  const artCharacters = /[\u2500-\u25ff\u2190-\u21ff\u2022\u2219\u221a\u2248\u00b7\u263a-\u266b~]/g;
  function readableSegment(text) {
    return text
      .replace(/<([^<>\s]{1,11})>(?=(.*))/g, (all, name, rest) => {
        if (tokenBytes(name) === null) return name;
        const said = `key ${name.toUpperCase() === 'ESC' ? 'Esc' : name}`;
        return /[\p{L}\p{N}]/u.test(rest) ? `${said}, ` : said;
      })
      .replace(/([^\p{L}\p{N}\s.])\1+/gu, ' ')   // rules and arrows: ---- >> <<
      .replace(/\s+/g, ' ')
      .trim();
  }
  // The screen's words as a listener would want them: art dropped, each block of text laid out
  // side by side read on its own, and lines of running text joined into paragraphs.
  function readable(screenRows) {
    const paragraphs = [];
    let open = false;   // the last paragraph is running text that the next row may continue
    for (const text of screenRows) {
      const segments = text.replace(artCharacters, ' ').split(/\s{3,}/)
        .map(readableSegment).filter((s) => /[\p{L}\p{N}]/u.test(s));
      if (segments.length === 1 && open) {
        paragraphs[paragraphs.length - 1] += ' ' + segments[0];
      } else {
        paragraphs.push(...segments);
      }
      open = segments.length === 1;
    }
    return paragraphs;
  }

  // ---- The terminal.

  const screen = document.getElementById('screen');
  const mirror = document.getElementById('mirror');
  const bar = document.getElementById('bar');
  const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  document.documentElement.classList.toggle('touch', touch);
  bar.querySelector('[data-key="F1"]').hidden = !line.drawsHelp;

  const terminal = new Terminal({
    cols: columns,
    rows: rows,
    scrollback: 0,
    theme: Object.assign({ background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
                           cursorAccent: '#000000' }, vgaPalette),
    fontFamily: "'DejaVu Sans Mono', 'Liberation Mono', monospace",
    fontSize: 16,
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
  terminal.open(screen);
  terminal.textarea.setAttribute('aria-label', 'The magazine\'s keys: type here');
  const screenArea = screen.querySelector('.xterm-screen');

  let renderer = 'dom';
  try {
    const webgl = new WebglAddon.WebglAddon();
    webgl.onContextLoss(() => { webgl.dispose(); renderer = 'dom'; fitSoon(); });
    terminal.loadAddon(webgl);
    renderer = 'webgl';
  } catch (e) {
    // No WebGL here: the DOM renderer shows the same cells.
  }

  function screenRows() {
    const buffer = terminal.buffer.active;
    const out = [];
    for (let y = 0; y < rows; ++y) {
      const row = buffer.getLine(buffer.viewportY + y);
      out.push(row ? row.translateToString(true) : '');
    }
    return out;
  }

  // ---- The screen fitted to the window: the largest font whose cells all fit, in whole
  // device pixels (the renderer rounds each cell to them), placed on whole device pixels.

  let cell = { width: 0, height: 0, fontSize: 0, crisp: false };
  // The renderer's sizes in device pixels (xterm.js keeps them on its render service).
  const deviceCell = () => terminal._core._renderService.dimensions.device.cell;
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight - bar.offsetHeight;
    const sized = (devicePixels) => {
      terminal.options.fontSize = devicePixels / ratio;
      const { width: w, height: h } = deviceCell();
      return { w: (columns * w) / ratio, h: (rows * h) / ratio };
    };
    const fits = (devicePixels) => {
      const { w, h } = sized(devicePixels);
      return w <= width && h <= height;
    };
    // Crisp: the whole screen spans whole CSS pixels too, so nothing rescales its cells.
    const crisp = (devicePixels) => {
      const { w, h } = sized(devicePixels);
      return Math.abs(w - Math.round(w)) < 1e-6 && Math.abs(h - Math.round(h)) < 1e-6;
    };
    let low = 1;
    let high = Math.ceil(160 * ratio);
    while (low < high) {
      const middle = Math.ceil((low + high) / 2);
      if (fits(middle)) low = middle;
      else high = middle - 1;
    }
    let chosen = low;
    for (let size = low; size > Math.max(0, low - 8 * ratio); --size) {
      if (crisp(size)) { chosen = size; break; }
    }
    const { w, h } = sized(chosen);
    const place = (room) => Math.max(0, Math.floor((room * ratio) / 2) / ratio);
    Object.assign(screen.style, { left: `${place(width - w)}px`, top: `${place(height - h)}px`,
                                  width: `${w}px`, height: `${h}px` });
    cell = { width: w / columns, height: h / rows, fontSize: chosen / ratio, crisp: crisp(chosen) };
  }
  let fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => { fitPending = false; fit(); });
  }
  fit();
  window.addEventListener('resize', fitSoon);
  window.addEventListener('orientationchange', fitSoon);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fitSoon);
  new ResizeObserver(fitSoon).observe(document.documentElement);
  if (document.fonts) document.fonts.ready.then(fitSoon);

  // ---- The page's own screens, drawn in the style.

  const csi = '\x1b[';
  const at = (row, column) => `${csi}${row};${column}H`;
  const colour = (...codes) => `${csi}0;${codes.join(';')}m`;
  const plain = (text) => text.replace(/\x1b\[[0-9;?]*[A-Za-z]/g, '');
  const pad = (text, width) => text + ' '.repeat(Math.max(0, width - plain(text).length));
  const centred = (row, text) => {
    const left = Math.max(0, Math.floor((columns - plain(text).length) / 2));
    return at(row, 1) + colour(37) + ' '.repeat(left) + pad(text, columns - left);
  };
  const key = (name, label) => `${colour(32)}<${colour(1, 37)}${name}${colour(32)}> ${colour(36)}${label}`;
  const spaced = (title) => title.toUpperCase().split('').join(' ');

  function masthead() {
    const right = 'Volume 3, Number 4 · April 1994 ';
    const left = ` ${colour(1, 37)}QUILLPOST MAGAZINE ${colour(34)}│ ${colour(36)}The Web Edition`;
    return `${csi}0m${csi}2J${csi}?25l` + at(1, 1) + colour(1, 34) + '═'.repeat(columns) +
      at(2, 1) + pad(left, columns - right.length) + colour(37) + right +
      at(3, 1) + colour(34) + '─'.repeat(columns);
  }
  function footer() {
    return at(23, 1) + colour(34) + '─'.repeat(columns) +
      centred(24, `${colour(36)}The Inkwell BBS · Harrow Bay · ${key('?', 'Keys')}`) +
      at(25, 1) + colour(1, 34) + '═'.repeat(columns);
  }
  // A whole screen of the page's: a title, a few lines, the keys it takes.
  function fullPage(title, lines, keys = '') {
    let out = masthead() + centred(8, colour(1, 36) + spaced(title)) +
      centred(9, colour(36) + '─'.repeat(spaced(title).length + 4));
    lines.forEach((text, i) => { out += centred(11 + i, text); });
    return out + centred(19, keys) + footer();
  }

  const pages = {
    connecting: () => fullPage('Calling the board', [
      'Dialling The Inkwell for a reader of this issue…',
      '',
      `${colour(1, 30)}The first screen follows as soon as a line answers.`]),
    busy: (seconds) => fullPage('Every line is busy', [
      'All of the board\'s lines are taken by other readers just now.',
      'This page calls again by itself; there is nothing to do but wait.',
      '',
      countdown(seconds)], key('R', 'Call again now')),
    unreachable: (seconds) => fullPage('No answer', [
      'The board did not pick up: every line may be busy, or it is down.',
      'This page calls again by itself, a little less often each time.',
      '',
      countdown(seconds)], key('R', 'Call again now')),
  };
  const countdownRow = 14;
  function countdown(seconds) {
    return `${colour(1, 33)}Calling again in ${seconds} second${seconds === 1 ? '' : 's'}…`;
  }

  // The end of a visit: the last screen stays, greyed, under a bar that says what happened.
  function endPanel(kind) {
    let out = `${csi}0m${csi}?25l`;
    screenRows().slice(0, 23).forEach((text, y) => {
      out += at(y + 1, 1) + colour(1, 30) + pad(text, columns);
    });
    const title = kind === 'ended' ? ' THE VISIT HAS ENDED ' : ' THE LINE DROPPED ';
    const side = (columns - title.length) / 2;
    out += at(24, 1) + colour(1, 34) + '═'.repeat(Math.floor(side)) + colour(1, 37) + title +
      colour(1, 34) + '═'.repeat(Math.ceil(side));
    out += kind === 'ended'
      ? centred(25, `Thank you for reading Quillpost.   ${key('R', 'Read the issue again')}`)
      : centred(25, `The line went during your visit.   ${key('C', 'Call again')}`);
    return out;
  }

  // ---- The page's guide to the keys, drawn over the screen and gone at the next key.

  const guideBox = { left: 11, top: 4, width: 60 };
  function guideLines() {
    const rowsOf = [
      ['<E> <N> …', 'a key the screen names opens what it names'],
      ['PgDn  <D>', 'the next page of an article'],
      ['PgUp  <U>', 'the page before'],
      ['<B>  <L>', 'the first page, the last page'],
      ['Esc', 'leave the article for its menu'],
      ['<R>', 'back to page one'],
      ['<Q>', 'leave the issue, with the goodbye'],
      ['<I>', 'leave the issue at once'],
      line.drawsHelp ? ['F1', 'the issue\'s own help'] : ['F1  ?', 'this guide'],
    ];
    const out = rowsOf.map(([keys, what]) => `${colour(1, 33, 44)}${pad(keys, 11)}${colour(1, 37, 44)}${what}`);
    out.push('');
    if (touch) {
      out.push(`${colour(37, 44)}On a touch screen tap a key that the screen shows, or`);
      out.push(`${colour(37, 44)}one in the bar below it; ABC opens the keyboard.`);
    } else {
      out.push(`${colour(37, 44)}A click on a key that the screen shows presses it.`);
      out.push('');
    }
    out.push('');
    out.push(`${colour(1, 36, 44)}${' '.repeat(15)}Any key closes this guide`);
    return out;
  }
  function guideDrawing() {
    const { left, top, width } = guideBox;
    const inner = width - 2;
    const title = ' Keys ';
    const side = (inner - title.length) / 2;
    let out = `${csi}?25l` + at(top, left) + colour(1, 37, 44) + '╔' + '═'.repeat(Math.floor(side)) +
      colour(1, 33, 44) + title + colour(1, 37, 44) + '═'.repeat(Math.ceil(side)) + '╗';
    const body = guideLines();
    body.forEach((text, i) => {
      out += at(top + 1 + i, left) + colour(1, 37, 44) + '║ ' + pad(text, inner - 2) +
        colour(1, 37, 44) + ' ║';
    });
    return out + at(top + 1 + body.length, left) + colour(1, 37, 44) + '╚' + '═'.repeat(inner) + '╝';
  }
  const guideHeight = () => guideLines().length + 2;

  // The cells of a rectangle as the sequences that draw them again, attributes and all.
  function cellColour(c) {
    const codes = [0];
    if (c.isBold()) codes.push(1);
    if (c.isDim()) codes.push(2);
    if (c.isUnderline()) codes.push(4);
    if (c.isBlink()) codes.push(5);
    if (c.isInverse()) codes.push(7);
    if (c.isInvisible()) codes.push(8);
    const part = (palette, rgb, value, base) => {
      if (palette) codes.push(value < 8 ? base + value : base + 60 + value - 8);
      else if (rgb) codes.push(base + 8, 2, (value >> 16) & 255, (value >> 8) & 255, value & 255);
    };
    part(c.isFgPalette(), c.isFgRGB(), c.getFgColor(), 30);
    part(c.isBgPalette(), c.isBgRGB(), c.getBgColor(), 40);
    return `${csi}${codes.join(';')}m`;
  }
  function cellsDrawing(left, top, width, height) {
    const buffer = terminal.buffer.active;
    let out = '';
    for (let y = top; y < top + height; ++y) {
      const row = buffer.getLine(buffer.viewportY + y - 1);
      out += at(y, left);
      let last = '';
      for (let x = left; x < left + width; ++x) {
        const c = row && row.getCell(x - 1);
        const sgr = c ? cellColour(c) : `${csi}0m`;
        if (sgr !== last) out += sgr;
        last = sgr;
        out += (c && c.getChars()) || ' ';
      }
    }
    return out;
  }

  // ---- The visit and its states: connecting, visit, waiting (busy or no answer), ended, dropped.

  const encoder = new TextEncoder();
  const retryDelays = [5, 10, 20, 30];
  let state = 'connecting';
  let link = null;
  let visits = 0;
  let retries = 0;
  let retryTimer = null;
  let secondsLeft = 0;
  let cursorShown = false;
  let fresh = false;         // a visit's line is open and the reader has sent nothing yet
  let guide = null;          // the guide while it is up: { under } once drawn
  let held = [];             // the reader's output that came while the guide was up

  // Writes the page's own drawing once everything before it is on the screen.
  const draw = (paint) => terminal.write('', () => {
    if (!guide) terminal.write(paint());
  });

  function call() {
    clearInterval(retryTimer);
    retryTimer = null;
    closeGuide();
    state = 'connecting';
    cursorShown = false;
    terminal.write(pages.connecting());
    link = line.open({
      onOpen() {
        state = 'visit';
        fresh = true;
        if (!touch) terminal.focus();
      },
      onData(bytes) {
        if (state !== 'visit') return;
        if (fresh) {
          // The reader has answered: its screens replace the page's from here on.
          fresh = false;
          visits += 1;
          retries = 0;
          cursorShown = true;
          closeGuide();
          terminal.write(`${csi}0m${csi}2J${csi}H${csi}?25h`);
        }
        if (guide) held.push(bytes);
        else terminal.write(bytes);
      },
      onEnd(kind) {
        link = null;
        closeGuide();
        cursorShown = false;
        if (kind === 'busy' || kind === 'unreachable') {
          state = 'waiting';
          secondsLeft = retryDelays[Math.min(retries, retryDelays.length - 1)];
          retries += 1;
          draw(() => pages[kind](secondsLeft));
          retryTimer = setInterval(tick, 1000);
        } else {
          state = kind === 'ended' ? 'ended' : 'dropped';
          draw(() => endPanel(state));
        }
      },
    });
  }
  function tick() {
    secondsLeft -= 1;
    if (secondsLeft <= 0) call();
    else draw(() => centred(countdownRow, countdown(secondsLeft)));
  }

  function openGuide() {
    if (guide) return;
    const g = guide = { under: null };
    terminal.write('', () => {
      if (guide !== g) return;
      g.under = cellsDrawing(guideBox.left, guideBox.top, guideBox.width, guideHeight());
      terminal.write('\x1b7' + guideDrawing());
    });
  }
  function closeGuide() {
    const g = guide;
    if (!g) return;
    guide = null;
    if (g.under !== null) terminal.write(g.under + '\x1b8' + (cursorShown ? `${csi}?25h` : ''));
    for (const bytes of held) terminal.write(bytes);
    held = [];
  }

  // Every key, from wherever it came, as the bytes a terminal sends for it.
  function press(bytes) {
    if (guide) {
      closeGuide();
      return;
    }
    if (bytes === '?' || (bytes === f1Bytes && !line.drawsHelp)) {
      openGuide();
      return;
    }
    if (state === 'visit') {
      link.send(encoder.encode(bytes));
    } else if (state !== 'connecting' && /^[rRcC\r]$/.test(bytes)) {
      call();
    }
  }

  // The keys that the page itself turns into bytes: keys typed while the terminal has no focus,
  // and the key bar's buttons.
  const keyBytes = {
    Escape: '\x1b', Enter: '\r', Backspace: '\x7f', PageUp: '\x1b[5~', PageDown: '\x1b[6~',
    ArrowUp: '\x1b[A', ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D',
    Home: '\x1b[H', End: '\x1b[F', Insert: '\x1b[2~', Delete: '\x1b[3~', F1: f1Bytes,
  };

  terminal.onData(press);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F1') event.preventDefault();   // the key, not the browser's help
    if (event.target === terminal.textarea || event.isComposing) return;
    if (event.ctrlKey || event.metaKey || event.altKey || event.key === 'Tab') return;
    if (event.target.closest('button') && (event.key === 'Enter' || event.key === ' ')) return;
    const bytes = event.key.length === 1 ? event.key : keyBytes[event.key];
    if (bytes === undefined) return;
    event.preventDefault();
    press(bytes);
    if (!touch) terminal.focus();
  }, true);
  window.addEventListener('help', (event) => event.preventDefault(), true);
  // A click anywhere but a button leaves the keyboard with the screen.
  document.addEventListener('mousedown', (event) => {
    if (!touch && !event.target.closest('button')) {
      requestAnimationFrame(() => terminal.focus());
    }
  });

  // A tap or a click on the screen: the key it names, or on a "press any key" screen, a key.
  function tapAt(x, y, reach) {
    if (guide) {
      closeGuide();
      return;
    }
    const box = screenArea.getBoundingClientRect();
    const cellWidth = box.width / columns;
    const cellHeight = box.height / rows;
    const shown = screenRows();
    const bytes = keyAt(shown, (x - box.left) / cellWidth, (y - box.top) / cellHeight,
                        cellWidth, cellHeight, reach);
    if (bytes !== null) press(bytes);
    else if (state === 'visit' && waitsForAnyKey(shown)) press(' ');
  }
  // A thumb covers more than a cell on a phone: a tap reaches the nearest key within this.
  const thumbReach = 24;
  screen.addEventListener('touchend', (event) => {
    const t = event.changedTouches[0];
    if (!t || event.touches.length > 0) return;
    event.preventDefault();   // no mouse events after it: the soft keyboard stays shut
    tapAt(t.clientX, t.clientY, thumbReach);
  }, { passive: false });
  screen.addEventListener('click', (event) => {
    if (!terminal.hasSelection()) tapAt(event.clientX, event.clientY, touch ? thumbReach : 0);
  });

  // The key bar: its buttons keep the focus where it was, so an open soft keyboard stays open.
  bar.addEventListener('mousedown', (event) => event.preventDefault());
  bar.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button) return;
    if (button.dataset.key) press(keyBytes[button.dataset.key]);
    else if (button.dataset.do === 'guide') { if (guide) closeGuide(); else openGuide(); }
    else if (button.dataset.do === 'keyboard') terminal.focus();
  });

  // ---- The screen's text for assistive technology, once a screen has settled.

  let mirrored = '';
  let mirrorTimer = null;
  terminal.onWriteParsed(() => {
    clearTimeout(mirrorTimer);
    mirrorTimer = setTimeout(() => {
      const shown = screenRows();
      if (state === 'waiting') shown[countdownRow - 1] = '';   // said once, not every second
      const paragraphs = readable(shown);
      const text = paragraphs.join('\n');
      if (text === mirrored) return;
      mirrored = text;
      mirror.replaceChildren(...paragraphs.map((p) => {
        const element = document.createElement('p');
        element.textContent = p;
        return element;
      }));
    }, 100);
  });

  // What the page shows, for the browser test and for anyone at the console.
  window.quillpost = {
    rows: screenRows,
    renderer: () => renderer,
    state: () => state,
    visits: () => visits,
    guideShown: () => guide !== null && guide.under !== null,
    mirrored: () => mirrored,
    cell: () => Object.assign({ ratio: window.devicePixelRatio || 1 }, cell),
    keyAt,
    readable,
  };

  call();
})();
