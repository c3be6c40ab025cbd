// Times the page where a player waits on it, for docs/performance.md: a
// paste of 65,535 bytes (5,041 lines) into an army of plain lines and into
// one with marks, and how long the page goes without answering while a
// save of 256 MiB opens and builds in the worker. Not a test: CI runs on
// two cores, and these figures are for a machine at rest.
//
// usage: VORTRANE_PAGE=build-web/web/index.html node web/tests/timings.mjs
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { arrangedSave, armyData, dosArmies, head } from './savefiles.mjs';

const pagePath = process.env.VORTRANE_PAGE;
if (!pagePath) throw new Error('set VORTRANE_PAGE to index.html');
const kLargeSave = 256 << 20;
const kPasteLines = 5041;
// 12 characters and a line end each: 65,533 bytes, and two more.
const pasted = `${Array.from({ length: kPasteLines }, (_, n) => `Unit=${String(n).padStart(6, '0')}X`).join('\n')}\nAB`;

const work = mkdtempSync(join(tmpdir(), 'vortrane-timings-'));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
});

async function openPage() {
  const page = await browser.newPage();
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: work });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForSelector('body[data-ready]');
  return { page, session };
}

async function openSave(page, name, content) {
  const path = join(work, name);
  writeFileSync(path, content);
  const before = await page.evaluate(() => Number(document.body.dataset.done || 0));
  await (await page.$('#savefile')).uploadFile(path);
  await page.waitForFunction((n) => Number(document.body.dataset.done || 0) > n, { timeout: 0 }, before);
}

// { handled, drawn }: milliseconds from the start of the insertion to the
// end of the page's own work on it (the text in the editor, encoded and
// described), where that can be told, and to the next frame drawn, which
// adds Chromium's layout of the lines.
async function timePaste(tab, army, how) {
  await tab.page.focus(`#army-${army}`);
  if (how === 'typed') {
    const started = await tab.page.evaluate(() => performance.now());
    await tab.session.send('Input.insertText', { text: pasted });
    const drawn = await tab.page.evaluate(
      (from) => new Promise((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - from), 0))),
      started,
    );
    return { handled: null, drawn };
  }
  return tab.page.evaluate(
    (text) =>
      new Promise((resolve) => {
        const from = performance.now();
        const transfer = new DataTransfer();
        transfer.setData('text/plain', text);
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
        const handled = performance.now() - from;
        requestAnimationFrame(() => setTimeout(() => resolve({ handled, drawn: performance.now() - from }), 0));
      }),
    pasted,
  );
}

// Starts a probe that records the longest gap between ticks of a 10 ms
// timer: the longest the page went without answering.
async function startProbe(page) {
  await page.evaluate(() => {
    window.probe = { last: performance.now(), longest: 0 };
    window.probe.timer = setInterval(() => {
      const now = performance.now();
      window.probe.longest = Math.max(window.probe.longest, now - window.probe.last);
      window.probe.last = now;
    }, 10);
  });
}

async function stopProbe(page) {
  return page.evaluate(() => {
    clearInterval(window.probe.timer);
    return window.probe.longest;
  });
}

const figures = [];
const round = (ms) => `${ms.toFixed(ms < 100 ? 1 : 0)} ms`;
const plainSave = arrangedSave(head('Plain', 1), dosArmies(), 'TAIL');
const mixedSave = arrangedSave(head('Mixed', 1), [armyData(']\r\nName=Mixed\nMen\t100\r\n'), ...dosArmies(3)], 'TAIL');
for (const [what, save, how] of [
  ['a paste of 65,535 bytes into an army of CR LF lines', plainSave, 'pasted'],
  ['the same text from a virtual keyboard (Input.insertText)', plainSave, 'typed'],
  ['a paste of 65,535 bytes into an army with marks', mixedSave, 'pasted'],
]) {
  const tab = await openPage();
  await openSave(tab.page, 'savegame.3', save);
  const { handled, drawn } = await timePaste(tab, 1, how);
  if (handled !== null) figures.push([`${what}: the page's work`, round(handled)]);
  figures.push([`${what}: to the next frame drawn`, round(drawn)]);
  await tab.page.close();
}
{
  const tab = await openPage();
  const save = arrangedSave(head('Large', 1), dosArmies(5), new Uint8Array(kLargeSave - 2000).fill(0x5a));
  await startProbe(tab.page);
  let started = Date.now();
  await openSave(tab.page, 'savegame.3', save);
  await tab.page.waitForFunction(() => document.body.dataset.checked === document.body.dataset.pending, { timeout: 0 });
  const opened = Date.now() - started;
  const openGap = await stopProbe(tab.page);
  figures.push([`opening a save of 256 MiB: whole time`, round(opened)], ['opening it: the longest the page did not answer', round(openGap)]);
  await startProbe(tab.page);
  started = Date.now();
  const before = await tab.page.evaluate(() => Number(document.body.dataset.done || 0));
  await tab.page.click('#build');
  await tab.page.waitForFunction((n) => Number(document.body.dataset.done || 0) > n, { timeout: 0 }, before);
  const built = Date.now() - started;
  const buildGap = await stopProbe(tab.page);
  figures.push(['building it: whole time, to the download', round(built)], ['building it: the longest the page did not answer', round(buildGap)]);
  await tab.page.close();
}

await browser.close();
rmSync(work, { recursive: true, force: true });
for (const [what, figure] of figures) console.log(`| ${what} | ${figure} |`);
