// Photographs the web edition for the README: page one in a desktop window and an article
// page on a phone with its key bar, served by tools/web.sh from the given reader.
//
// usage: node tools/web_pictures.mjs SOURCE_DIR READER OUT_DIR DRIVER_DIR

import path from 'node:path';
import { serve, until, loadDriver } from '../tests/web/server_edition.mjs';

const [root, reader, out, driverDir] = process.argv.slice(2);
const shots = [
  { file: 'web-desktop.png', options: { viewport: { width: 1280, height: 800 } },
    keys: [' ', ' '], shows: 'HIGHLIGHTED' },
  { file: 'web-phone.png', options: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
    keys: [' ', ' ', 'e', 'a'], shows: 'Page 1 of 4' },
];

const site = await serve(root, reader);
const { chromium } = await loadDriver(root, driverDir);
const browser = await chromium.launch({ executablePath: process.env.QUILLPOST_CHROMIUM || '/usr/bin/chromium',
                                        headless: true, args: ['--no-sandbox', '--enable-unsafe-swiftshader'] });
let status = 0;
try {
  for (const shot of shots) {
    const context = await browser.newContext(shot.options);
    const page = await context.newPage();
    await page.goto(site.url);
    const visit = site.visit(page);
    const ready = () => until('the reader to wait for a key', () => visit.settled(), 15000);
    await ready();
    for (const key of shot.keys) {
      await page.keyboard.type(key);
      await ready();
    }
    await until(`"${shot.shows}" on the screen`,
                () => page.evaluate((text) => window.quillpost.rows().join('\n').includes(text), shot.shows), 15000);
    // The mirror of the text is written once the screen has settled, the last thing the page does.
    await until('the screen\'s text', () => page.evaluate((text) => window.quillpost.mirrored().includes(text), shot.shows), 5000);
    await page.screenshot({ path: path.join(out, shot.file) });
    console.log(`web_pictures: ${shot.file}`);
    await context.close();
  }
} catch (e) {
  console.error(`web_pictures: ${e.message}`);
  status = 1;
} finally {
  await browser.close();
  await site.stop();
}
process.exit(status);
