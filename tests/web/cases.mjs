// The web edition's browser cases, one table for every edition. Each case is a function of
// an edition and of the runner's tools t: { browser, expectedRows(name), note, fail, until }.
// An edition: { name, drawsHelp, hasLines (readers on a server, with a limit and an idle
// limit), endsTold (an ended visit is told from a dropped line),
// site(options) -> { url, visit(page) -> { settled(): the reader read and waits for a key } } }.

const trimRow = (row) => row.replace(/ +$/, '');
const desktop = { viewport: { width: 1280, height: 800 } };
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 };

// A tab on the edition's site, with what the cases ask of it.
async function open(t, site, options = desktop) {
  const context = await t.browser.newContext(options);
  const page = await context.newPage();
  page.on('pageerror', (e) => t.fail(`the page threw: ${e.message}`));
  await page.goto(site.url);
  const visit = site.visit(page);
  const rows = async () => (await page.evaluate(() => window.quillpost.rows())).map(trimRow);
  const state = () => page.evaluate(() => window.quillpost.state());
  const tab = {
    page, visit, rows, state,
    // Waits until the page shows these rows of a stored screen and the reader waits for a key.
    async shows(label, name, count = 25, boundMs = 15000) {
      const want = t.expectedRows(name).slice(0, count).map(trimRow);
      let got = [];
      try {
        await t.until(label, async () => {
          got = (await rows()).slice(0, count);
          return got.join('\n') === want.join('\n') && await visit.settled();
        }, boundMs);
      } catch {
        const at = want.findIndex((row, i) => row !== got[i]);
        throw new Error(`${label}: the page's rows differ from ${name}, first at row ${at + 1}\n` +
                        `  want: ${JSON.stringify(want[at])}\n  got:  ${JSON.stringify(got[at])}`);
      }
    },
    // Waits until the page shows these rows again once its own drawing has gone from them.
    async showsStill(label, name) {
      const want = t.expectedRows(name).map(trimRow).join('\n');
      await t.until(label, async () => (await rows()).join('\n') === want &&
                                       await page.evaluate(() => !window.quillpost.guideShown()), 5000);
    },
    // Waits until some row holds this text.
    async says(label, text, boundMs = 15000) {
      await t.until(label, async () => (await rows()).some((row) => row.includes(text)), boundMs);
    },
    // The centre of a key shown on screen (such as '<E>'), in the page's pixels.
    async keyPoint(token) {
      return page.evaluate((token) => {
        const box = document.querySelector('.xterm-screen').getBoundingClientRect();
        const shown = window.quillpost.rows();
        const row = shown.findIndex((r) => r.includes(token));
        if (row < 0) throw new Error(`no ${token} on the screen`);
        const column = shown[row].indexOf(token) + token.length / 2;
        return { x: box.left + (column * box.width) / 80, y: box.top + ((row + 0.5) * box.height) / 25 };
      }, token);
    },
    close: () => context.close(),
  };
  return tab;
}

// The bar that ends a visit, over the last screen, whose first rows are kept. A server that
// closes every visit alike can only say the line dropped.
async function endsWith(t, edition, tab, label, keptScreen) {
  await t.until(label, async () => ['ended', 'dropped'].includes(await tab.state()), 15000);
  const kind = await tab.state();
  const [title, offer] = kind === 'ended' ? ['THE VISIT HAS ENDED', '<R> Read the issue again']
                                          : ['THE LINE DROPPED', '<C> Call again'];
  if (kind !== 'ended' && edition.endsTold) t.fail(`${label}: the page says the line dropped`);
  const shown = await tab.rows();
  if (!shown[23].includes(title)) t.fail(`${label}: row 24 is ${JSON.stringify(shown[23])}, not the bar "${title}"`);
  if (!shown[24].includes(offer)) t.fail(`${label}: row 25 does not offer ${offer}`);
  if (keptScreen) {
    const want = t.expectedRows(keptScreen).slice(0, 23).map(trimRow);
    if (shown.slice(0, 23).join('\n') !== want.join('\n')) t.fail(`${label}: the last screen (${keptScreen}) is not kept above the bar`);
  }
  t.note(`${label}: ${JSON.stringify(shown[23].trim())} / ${JSON.stringify(shown[24].trim())}`);
  return offer;
}

// The words on the screen that a listener gets from Chromium's accessibility tree.
async function accessibleText(tab) {
  const cdp = await tab.page.context().newCDPSession(tab.page);
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  return nodes.filter((n) => !n.ignored && n.role?.value === 'StaticText').map((n) => n.name?.value ?? '').join('\n');
}
const wordsOf = (rowsOfText) => rowsOfText.join(' ').match(/[\p{L}\p{N}][\p{L}\p{N}'.-]*[\p{L}\p{N}]/gu) ?? [];

export const cases = [
  {
    name: 'reading with a keyboard, the page\'s guide, and reading again after Q and I',
    async run(edition, t) {
      const site = await edition.site();
      const tab = await open(t, site);
      const { page } = tab;
      t.note(`renderer: ${await page.evaluate(() => window.quillpost.renderer())}`);
      await tab.shows('intro 1', 'intro-1');
      await page.keyboard.press('Space');
      await tab.shows('intro 2', 'intro-2');
      await page.keyboard.press('Space');
      await tab.shows('page one', 'page-one');

      // The guide comes with ? (and F1 where the edition draws no help) and goes at the next
      // key, which it takes: Q and I would end the visit if they reached the reader.
      const closers = [['?', 'q']];
      if (!edition.drawsHelp) closers.push(['F1', 'i']);
      await page.evaluate(() => window.addEventListener('keydown', (e) => {
        if (e.key === 'F1') window.f1Prevented = e.defaultPrevented;
      }, true));
      for (const [opener, closer] of closers) {
        await page.keyboard.press(opener);
        await t.until(`${opener}: the guide`, () => page.evaluate(() => window.quillpost.guideShown()), 5000);
        if (!(await tab.rows()).some((r) => r.includes('Any key closes this guide'))) t.fail(`${opener}: the guide is not on the screen`);
        await page.keyboard.press(closer);
        await tab.showsStill(`${closer}: the guide gone, page one as it was`, 'page-one');
      }
      if (!edition.drawsHelp && await page.evaluate(() => window.f1Prevented) !== true) t.fail('the page let the browser act on F1');

      // A key typed with the focus away from the terminal still reaches the reader.
      await page.mouse.click(3, 3);
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      await page.keyboard.press('e');
      await tab.shows('E with no focus on the terminal: Editors\' Corner', 'editors/menu');
      await page.keyboard.press('a');
      await tab.shows('A: the first article, page 1', 'editors/a/1', 23);
      const heard = await t.until('the article in the accessibility tree', async () => {
        const text = await accessibleText(tab);
        return wordsOf(t.expectedRows('editors/a/1')).every((w) => text.includes(w)) && text;
      }, 5000).catch(() => null);
      if (!heard) t.fail('the accessibility tree lacks words of the article page on screen');
      else t.note(`a screen reader on the article page: ${JSON.stringify(heard.split('\n').slice(0, 6))}`);
      await page.keyboard.press('PageDown');
      await tab.shows('PgDn: page 2', 'editors/a/2', 23);
      await page.keyboard.press('ArrowUp');
      await tab.shows('Up: page 1 again', 'editors/a/1', 23);
      await page.keyboard.press('ArrowRight');
      await tab.shows('Right: page 2 again', 'editors/a/2', 23);
      await page.keyboard.press('PageUp');
      await tab.shows('PgUp: page 1 again', 'editors/a/1', 23);
      await page.keyboard.press('Escape');
      await tab.shows('Esc: back to the menu', 'editors/menu');
      await page.keyboard.press('r');
      await tab.shows('R: page one', 'page-one');
      await page.keyboard.press('q');
      await tab.shows('Q: the goodbye', 'goodbye-1');
      await page.keyboard.press('Space');
      await tab.shows('the second goodbye screen', 'goodbye-2');
      await page.keyboard.press('Space');
      await endsWith(t, edition, tab, 'after Q', 'verse');

      await page.keyboard.press('r');
      await tab.shows('R after the end: a new visit', 'intro-1');
      await page.keyboard.press('Space');
      await tab.shows('intro 2, second visit', 'intro-2');
      await page.keyboard.press('Space');
      await tab.shows('page one, second visit', 'page-one');
      // A paste larger than one message the server takes reaches the reader whole: the line stays up.
      await page.locator('.xterm-helper-textarea').focus();
      await page.keyboard.insertText(' '.repeat(10000));
      await page.keyboard.press('e');
      await tab.shows('E after a paste of 10000 spaces: Editors\' Corner', 'editors/menu');
      await page.keyboard.press('r');
      await tab.shows('R: page one after the paste', 'page-one');
      await page.keyboard.press('i');
      await endsWith(t, edition, tab, 'after I', 'page-one');
      await page.keyboard.press('Enter');
      await tab.shows('Enter after the end: a third visit', 'intro-1');
      if (await page.evaluate(() => window.quillpost.visits()) !== 3) t.fail('three visits were not counted as three');
      await tab.close();
    },
  },

  {
    name: 'the whole screen in any window, on resize and rotation',
    async run(edition, t) {
      const site = await edition.site();
      const windows = [
        ['phone 390 x 844', phone, null],
        ['phone turned, 844 x 390', { ...phone, viewport: { width: 844, height: 390 } }, null],
        ['small phone 320 x 568', { ...phone, viewport: { width: 320, height: 568 }, deviceScaleFactor: 2 }, null],
        ['desktop 1280 x 800', desktop, null],
        ['desktop resized to 700 x 500', desktop, { width: 700, height: 500 }],
        ['phone rotated to 844 x 390', phone, { width: 844, height: 390 }],
        ['4K monitor 3840 x 2160', { viewport: { width: 3840, height: 2160 } }, null],
      ];
      for (const [label, options, resizeTo] of windows) {
        const tab = await open(t, site, options);
        await tab.shows(`${label}: intro 1`, 'intro-1');
        if (resizeTo) await tab.page.setViewportSize(resizeTo);
        const viewport = resizeTo ?? options.viewport;
        // Every cell within the window, the screen whole and above the key bar, no scroll bars,
        // and the canvas as many device pixels as its cells.
        const measure = () => tab.page.evaluate(() => {
          const box = document.querySelector('.xterm-screen').getBoundingClientRect();
          const bar = document.getElementById('bar').getBoundingClientRect();
          const canvas = document.querySelector('.xterm-screen canvas');
          const root = document.documentElement;
          return { box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height },
                   barTop: bar.top, cell: window.quillpost.cell(), canvas: canvas ? [canvas.width, canvas.height] : null,
                   scrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight };
        });
        let m;
        const faults = (m) => {
          const out = [];
          const { box, cell } = m;
          if (box.left < 0 || box.top < 0 || box.right > viewport.width || box.bottom > viewport.height) out.push('cells outside the window');
          if (box.bottom > m.barTop) out.push('the key bar covers the screen');
          if (Math.abs(box.width - 80 * cell.width) > 0.01 || Math.abs(box.height - 25 * cell.height) > 0.01) out.push('a cut cell');
          if (m.scrolls) out.push('scroll bars');
          if (cell.crisp && m.canvas && (m.canvas[0] !== Math.round(box.width * cell.ratio) ||
                                         m.canvas[1] !== Math.round(box.height * cell.ratio))) out.push('the canvas rescaled');
          return out;
        };
        await t.until(`${label}: the screen fitted`, async () => {
          m = await measure();
          return faults(m).length === 0 && (!resizeTo || m.box.right <= resizeTo.width);
        }, 5000).catch(() => t.fail(`${label}: ${faults(m).join(', ') || 'not refitted'} (${JSON.stringify(m)})`));
        t.note(`${label}: cells ${m.cell.width} x ${m.cell.height} CSS px, ${m.cell.width * m.cell.ratio} x ${m.cell.height * m.cell.ratio} device px ` +
               `(font ${m.cell.fontSize.toFixed(2)} px${m.cell.crisp ? ', whole device pixels' : ''}), ` +
               `screen ${m.box.width} x ${m.box.height} at ${m.box.left}, ${m.box.top}`);
        await tab.close();
      }
    },
  },

  {
    name: 'a phone: taps on the screen, the key bar and the guide',
    async run(edition, t) {
      const site = await edition.site();
      const tab = await open(t, site, phone);
      const { page } = tab;
      const middle = { x: 195, y: 422 };
      await tab.shows('intro 1 on a phone', 'intro-1');
      await page.touchscreen.tap(middle.x, middle.y);
      await tab.shows('a tap: intro 2', 'intro-2');
      await page.touchscreen.tap(middle.x, middle.y);
      await tab.shows('a tap: page one', 'page-one');
      let at = await tab.keyPoint('<E>');
      await page.touchscreen.tap(at.x, at.y + 6);   // a thumb a little below the key
      await tab.shows('<E> tapped: Editors\' Corner', 'editors/menu');
      at = await tab.keyPoint('<A>');
      await page.touchscreen.tap(at.x, at.y);
      await tab.shows('<A> tapped: the first article', 'editors/a/1', 23);
      await page.getByRole('button', { name: 'Page down' }).tap();
      await tab.shows('the bar\'s PgDn: page 2', 'editors/a/2', 23);
      await page.getByRole('button', { name: 'Escape' }).tap();
      await tab.shows('the bar\'s Esc: back to the menu', 'editors/menu');
      if (await page.evaluate(() => document.activeElement === document.querySelector('.xterm-helper-textarea'))) {
        t.fail('taps opened the soft keyboard');
      }
      await page.getByRole('button', { name: /^Keys/ }).tap();
      await t.until('the Keys button: the guide', () => page.evaluate(() => window.quillpost.guideShown()), 5000);
      await page.touchscreen.tap(middle.x, middle.y);
      await tab.showsStill('a tap: the guide gone, the menu as it was', 'editors/menu');
      const f1 = await page.getByRole('button', { name: /^F1/ }).isVisible();
      if (f1 !== edition.drawsHelp) t.fail(`the key bar ${f1 ? 'shows' : 'hides'} F1 where the edition ${edition.drawsHelp ? 'draws' : 'has no'} help`);
      await tab.close();
    },
  },

  {
    name: 'every line busy: the busy page retries by itself',
    only: (edition) => edition.hasLines,
    async run(edition, t) {
      const site = await edition.site({ maxforks: 1 });
      const first = await open(t, site);
      await first.shows('the first tab', 'intro-1');
      const second = await open(t, site);
      await t.until('the second tab to wait for a line', async () => (await second.state()) === 'waiting', 10000);
      const shown = await second.rows();
      if (!shown.some((r) => /E V E R Y   L I N E|N O   A N S W E R/.test(r))) t.fail('the second tab does not show the busy page');
      if (!shown.some((r) => /Calling again in \d+ seconds?/.test(r))) t.fail('the busy page counts no seconds');
      t.note(`the busy page: ${JSON.stringify(shown.map((r) => r.trim()).filter((r) => /[a-z]/.test(r)).slice(1, 5))}`);
      await first.close();
      // The first retry may come before the first reader has gone; a later one gets in.
      await second.shows('the retry gets in once the first tab closed', 'intro-1', 25, 45000);
      await second.close();
    },
  },

  {
    name: 'the idle limit ends the visit and the page offers to read again',
    only: (edition) => edition.hasLines,
    async run(edition, t) {
      const site = await edition.site({ idle: '2s' });
      const tab = await open(t, site);
      await tab.says('intro 1 with a 2 s idle limit', 'Press any key to open the issue');
      const offer = await endsWith(t, edition, tab, 'after 2 s without a key', null);
      const token = offer.slice(0, 3);
      const at = await tab.keyPoint(token);
      await tab.page.mouse.click(at.x, at.y);
      await t.until(`a click on ${token}: a second visit`, () => tab.page.evaluate(() => window.quillpost.visits() === 2), 10000);
      // Row 24 held the bar; the new visit's intro has its prompt there.
      await t.until('the second visit\'s intro', async () => (await tab.rows())[23].includes('Press any key to open the issue'), 10000);
      await tab.close();
    },
  },

  {
    name: 'the server gone during a visit: the bar, then calls that find no answer',
    only: (edition) => edition.hasLines,
    async run(edition, t) {
      const site = await edition.site({ purpose: 'stopped during a visit' });
      const tab = await open(t, site);
      await tab.shows('intro 1', 'intro-1');
      await site.stop();
      await t.until('the page to see the line go', async () => ['ended', 'dropped'].includes(await tab.state()), 10000);
      const shown = await tab.rows();
      const offer = shown[24].match(/<([RC])>/);
      if (!offer) t.fail(`the bar offers no new call: ${JSON.stringify(shown[24])}`);
      await tab.page.keyboard.press(offer ? offer[1].toLowerCase() : 'c');
      await t.until('the call to find no answer', async () => (await tab.state()) === 'waiting', 10000);
      if (!(await tab.rows()).some((r) => r.includes('N O   A N S W E R'))) t.fail('a call to a server that is gone does not say there was no answer');
      await tab.close();
    },
  },

  {
    name: 'keys found on the screen and the words read from it',
    async run(edition, t) {
      const site = await edition.site();
      const tab = await open(t, site);
      await tab.shows('intro 1', 'intro-1');
      const failures = await tab.page.evaluate(() => {
        const { keyAt, readable } = window.quillpost;
        const screen = ['  <E> Editors   <ESC>Quit', '', '>> Press a <HIGHLIGHTED> key', '<D>Pgdown  <U>PgUp'];
        const keys = [  // column, row (cells, fractional), reach in px, with 8 x 16 px cells
          [3.5, 0.5, 0, 'E'], [1.0, 1.5, 24, 'E'], [1.0, 1.5, 0, null], [18, 0.2, 0, '\x1b'],
          [15, 2.5, 0, null], [2.9, 3.5, 0, 'D'], [3.4, 3.5, 24, 'D'], [9.8, 3.5, 24, 'U'],
          [40, 0.5, 24, null],
        ];
        const out = [];
        for (const [column, row, reach, want] of keys) {
          const got = keyAt(screen, column, row, 8, 16, reach);
          if (got !== want) out.push(`keyAt(${column}, ${row}, reach ${reach}) gave ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
        }
        const words = [
          [['══╦══ ~Editors\' Corner~ <E> ══╬══ <N> ~Kioskring News~'], ['Editors\' Corner key E', 'key N, Kioskring News']],
          [['  Dear readers,', '', '  Every April my mother', '  took the rugs out.', ''],
           ['Dear readers,', 'Every April my mother took the rugs out.']],
          [['░░▒▒▓▓██', '──── continued -- press D... ────', '', ' <ESC>Quit this article'],
           ['continued press D...', 'key Esc, Quit this article']],
          [['       >> Press a  <HIGHLIGHTED>  key or <Q> to return <<'], ['Press a HIGHLIGHTED key or key Q, to return']],
        ];
        for (const [rows, want] of words) {
          const got = readable(rows);
          if (JSON.stringify(got) !== JSON.stringify(want)) out.push(`readable(${JSON.stringify(rows)}) gave ${JSON.stringify(got)}`);
        }
        return out;
      });
      failures.forEach((f) => t.fail(f));
      await tab.close();
    },
  },
];
