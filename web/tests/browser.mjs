// The page in Debian's chromium, for the page's tests (page_*_test.mjs):
// one browser for the cases of a file, a fresh tab on the page opened from
// the disk for each, the moves of a player, and the native program's
// builds to compare what the page downloads with. The page may ask for
// nothing beyond file:, data: and blob:.
//
// VORTRANE_PAGE names index.html, VORTRANE_NATIVE the native program and
// CHROMIUM the browser.
//
// The checks run after a pause in typing; settle() waits for the last.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';

const { default: puppeteer } = await import('puppeteer-core').catch(() => {
  throw new Error('puppeteer-core is not installed: run npm ci in web/');
});

import { regularFilesIn, runNative, scratchDir } from './native.mjs';
import { bytes } from './savefiles.mjs';

export const pagePath = process.env.VORTRANE_PAGE;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!pagePath) throw new Error('set VORTRANE_PAGE to index.html');

const kAllowedSchemes = new Set(['file:', 'data:', 'blob:']);
export const kSettleMilliseconds = 1500;
export const kResponsiveMilliseconds = 5000;

export const sampleSave = new Uint8Array(readFileSync(new URL('../../sample/savegame.3', import.meta.url)));
// The army files alone, from the files a run leaves.
export function armyFiles(files) {
  return Object.fromEntries(Object.entries(files).filter(([name]) => name.startsWith('army')));
}

export const sampleArmies = armyFiles(runNative(['extract', '3'], { 'savegame.3': sampleSave }).files);

// What an editor shows for an ASCII army text: plain lines where its line
// ends agree, its CRs as marks where they do not.
export function shownText(ascii) {
  const mixed = /\r(?!\n)/.test(ascii) || (/\r\n/.test(ascii) && /(^|[^\r])\n/.test(ascii));
  return mixed ? ascii.replace(/\r/g, '\u21B5') : ascii.replace(/\r\n/g, '\n');
}

// One browser for the cases of the file that imports this module.
let browser;
let work;
before(async () => {
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    // Chromium's sandbox cannot start for root.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  work = scratchDir();
});
after(async () => {
  await browser?.close();
  rmSync(work, { recursive: true, force: true });
});

let pageCount = 0;

// A fresh tab on the page, with every request outside the allowed schemes
// (and the origin of the server that serves the page, where one does)
// recorded and refused, and downloads going to a directory of its own.
// `beforeStart`, where given, acts on the page while its first script is
// held back, before any of the page's scripts has run.
export async function openPage(url = pathToFileURL(pagePath).href, { beforeStart } = {}) {
  const page = await browser.newPage();
  const downloads = join(work, `downloads-${++pageCount}`);
  const session = await page.createCDPSession();
  // Chromium names the file before it has written it; a download counts
  // once Chromium reports it complete.
  const completed = new Set();
  const named = new Map();
  session.on('Browser.downloadWillBegin', (event) => named.set(event.guid, event.suggestedFilename));
  session.on('Browser.downloadProgress', (event) => {
    if (event.state === 'completed') completed.add(named.get(event.guid));
  });
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const foreign = [];
  const errors = [];
  let heldBack = null;
  const held = new Promise((resolve) => {
    heldBack = resolve;
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const asked = new URL(request.url());
    if (beforeStart && asked.pathname.endsWith('/vortrane-worker.js')) {
      heldBack(request);
    } else if (kAllowedSchemes.has(asked.protocol) || asked.origin === new URL(url).origin) {
      request.continue();
    } else {
      foreign.push(request.url());
      request.abort();
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  // A dialog is an error unless the test has said how to answer it.
  const dialogs = [];
  let dialogAnswer = null;
  page.on('dialog', (dialog) => {
    if (dialogAnswer === null) errors.push(`a dialog opened: ${dialog.message()}`);
    else dialogs.push(dialog.message());
    dialogAnswer ? dialog.accept() : dialog.dismiss();
  });
  await page.setViewport({ width: 1100, height: 1300 });
  const going = page.goto(url);
  if (beforeStart) {
    const request = await held;
    await page.waitForSelector('#savefile');
    await beforeStart(page);
    await request.continue();
  }
  await going;
  await page.waitForSelector('body[data-ready]');
  return {
    page,
    url,
    downloads,
    completed,
    dialogs,
    answerDialogs: (accept) => {
      dialogAnswer = accept;
    },
    done: async (act) => {
      const before = await page.evaluate(() => Number(document.body.dataset.done || 0));
      await act();
      await page.waitForFunction((n) => Number(document.body.dataset.done || 0) > n, {}, before);
    },
    finish: async () => {
      await page.close();
      assert.deepEqual(foreign, [], 'requests beyond file:, data: and blob:');
      assert.deepEqual(errors, [], 'errors in the page');
    },
  };
}

export function fileIn(name, content) {
  const dir = scratchDir();
  const path = join(dir, name);
  writeFileSync(path, content);
  return path;
}

export async function openSave(tab, name, content) {
  const input = await tab.page.$('#savefile');
  await tab.done(() => input.uploadFile(fileIn(name, content)));
  await settle(tab.page);
}

// Waits until the check asked for last has run.
export async function settle(page) {
  await page.waitForFunction(() => document.body.dataset.pending === undefined || document.body.dataset.checked === document.body.dataset.pending);
}

// The notes beside each army, without the words of a button beside them.
export async function notesOf(page) {
  return page.evaluate(() =>
    [1, 2, 3, 4].map((n) =>
      Array.from(document.getElementById(`army-${n}-notes`).querySelectorAll('li'), (note) =>
        Array.from(note.childNodes, (part) => (part.nodeName === 'BUTTON' ? '' : part.textContent)).join('').trim(),
      ).join(''),
    ),
  );
}

export async function buildOffered(page) {
  return page.$eval('#build', (button) => !button.disabled);
}

export async function editorTexts(page) {
  return page.evaluate(() => [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}`).value));
}

export async function messages(page) {
  return page.$eval('#messages', (box) => box.textContent);
}

export async function waitForDownload(tab, name) {
  const path = join(tab.downloads, name);
  for (let waited = 0; waited < 10000; waited += 100) {
    if (tab.completed.has(name)) return new Uint8Array(readFileSync(path));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${name} was not downloaded`);
}

export async function assertNothingDownloaded(dir) {
  await new Promise((resolve) => setTimeout(resolve, kSettleMilliseconds));
  assert.deepEqual(existsSync(dir) ? readdirSync(dir) : [], []);
}

// Moves the focus with the keyboard alone, as a player without a mouse
// does: Tab, and in an editor, where Tab types a tab, Escape first.
export async function tabTo(page, id) {
  for (let presses = 0; presses < 80; ++presses) {
    const [active, tag] = await page.evaluate(() => [document.activeElement?.id, document.activeElement?.tagName]);
    if (active === id) return;
    if (tag === 'TEXTAREA') await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
  }
  throw new Error(`#${id} cannot be reached with Tab`);
}

export async function press(tab, id) {
  await settle(tab.page);
  await tab.done(async () => {
    await tabTo(tab.page, id);
    await tab.page.keyboard.press('Enter');
  });
}

// Tabs into the army's editor and puts the caret at the text's start
// ('Home') or end ('End').
export async function placeCaret(page, number, end) {
  await tabTo(page, `army-${number}`);
  await page.keyboard.down('Control');
  await page.keyboard.press(end);
  await page.keyboard.up('Control');
}

// Chromium now and then lets a key press on a file input go by without a
// chooser when the machine is busy; the press is tried again, as a player
// would press again.
export async function chooseFromKeyboard(tab, id, paths) {
  await tabTo(tab.page, id);
  await tab.done(async () => {
    for (let tries = 1; ; ++tries) {
      try {
        const [chooser] = await Promise.all([
          tab.page.waitForFileChooser({ timeout: 5000 }),
          tab.page.keyboard.press('Space'),
        ]);
        await chooser.accept(paths);
        return;
      } catch (error) {
        if (tries === 3 || error.name !== 'TimeoutError') throw error;
        await tabTo(tab.page, id);
      }
    }
  });
  await settle(tab.page);
}

// Types a save number over the one shown and leaves the box, as a player does.
export async function typeSaveNumber(tab, number) {
  await tabTo(tab.page, 'savenumber');
  await tab.done(async () => {
    await tab.page.keyboard.down('Control');
    await tab.page.keyboard.press('KeyA');
    await tab.page.keyboard.up('Control');
    await tab.page.keyboard.type(number);
    await tab.page.keyboard.press('Tab');
  });
  await settle(tab.page);
}

export function asText(content) {
  return Buffer.from(content).toString('latin1');
}

// The page's build of `content` under `name`, compared with the native
// build of the same save with `edited` (army files by name) in place of
// the extracted ones.
export async function assertBuildsAsNative(tab, name, content, edited, what) {
  await press(tab, 'build');
  const built = await waitForDownload(tab, 'savegame.x').catch(async (error) => {
    throw new Error(`${what}: ${error.message}: ${await messages(tab.page)}`);
  });
  const number = name.slice('savegame.'.length);
  const files = { ...armyFiles(runNative(['extract', number], { [name]: content }).files), [name]: content, ...edited };
  const native = runNative(['build', number], files);
  assert.equal(native.exitCode, 0, what);
  assert.deepEqual(asText(built), asText(native.files['savegame.x']), what);
  return built;
}

// The files of a ZIP archive, as Python's unzip gives them.
export function unpack(archive) {
  const unpacked = scratchDir();
  writeFileSync(join(unpacked, 'armies.zip'), archive);
  const unzip = spawnSync('python3', ['-m', 'zipfile', '-e', 'armies.zip', 'out'], { cwd: unpacked });
  assert.equal(unzip.status, 0, unzip.stderr.toString());
  return regularFilesIn(join(unpacked, 'out'));
}

// Drops files onto the element `selector` picks, as a file manager does.
export async function dropFiles(tab, selector, files) {
  await tab.done(() =>
    tab.page.evaluate(
      (target, dropped) => {
        const transfer = new DataTransfer();
        for (const { name, base64 } of dropped) {
          transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
        }
        document.querySelector(target).dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      },
      selector,
      files.map(({ name, content }) => ({ name, base64: Buffer.from(content).toString('base64') })),
    ),
  );
  await settle(tab.page);
}

// Hands the focused editor a paste, as the system's clipboard would.
export async function paste(page, content) {
  await page.evaluate((pasted) => {
    const transfer = new DataTransfer();
    transfer.setData('text/plain', pasted);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, content);
}

export async function shownState(page) {
  return page.evaluate(() => ({
    catalogueHidden: document.getElementById('catalogue').hidden,
    catalogueName: document.getElementById('catalogue-name').textContent,
    mission: document.getElementById('catalogue-mission').textContent.trim(),
    extractOffered: !document.getElementById('extract').disabled,
    buildOffered: !document.getElementById('build').disabled,
    buildReason: document.getElementById('build-reason').textContent,
    outcome: document.getElementById('outcome').textContent,
    statuses: [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}-status`).textContent),
    notes: [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}-notes`).textContent),
    messages: document.getElementById('messages').textContent,
  }));
}

// The sample's army `number` with `from` replaced by `to`.
export function sampleArmy(number, from, to) {
  const text = asText(sampleArmies[`army3-${number}.txt`]);
  assert.ok(text.includes(from), from);
  return bytes(text.replace(from, to));
}

// Presses keys such as 'End', 'Shift+ArrowRight' or 'X' in the focused
// element: one after the other with a pause for the page between them,
// or all at once, each sent before the page has answered the one before.
export async function pressKeys(page, keys, { together = false } = {}) {
  const strokes = keys.map((key) => (key.length > 1 && key.includes('+') ? key.split('+') : [key]));
  const send = (stroke) => [...stroke.map((key) => page.keyboard.down(key)), ...stroke.reverse().map((key) => page.keyboard.up(key))];
  if (together) {
    await Promise.all(strokes.flatMap(send));
    return;
  }
  for (const stroke of strokes) {
    for (const sent of send(stroke)) await sent;
    await new Promise((resolve) => setTimeout(resolve, 80));
  }
}

// Undoes or redoes in the focused editor: with keys such as 'Control+KeyZ',
// or as the browser's menus do, with 'historyUndo' or 'historyRedo', which
// Chromium sends to the element of the document's last edit, here the one
// `target` picks, else the focused one.
export async function undoPresses(page, how, count, target = null) {
  for (let press = 0; press < count; ++press) {
    if (how.startsWith('history')) {
      await page.evaluate((inputType, selector) => {
        const element = selector ? document.querySelector(selector) : document.activeElement;
        element.dispatchEvent(new InputEvent('beforeinput', { inputType, bubbles: true, cancelable: true }));
      }, how, target);
    } else {
      await pressKeys(page, [how]);
    }
  }
}

// The lines of the last run under Messages, reports and warnings apart.
export async function messageLines(page) {
  return page.$$eval('#messages span', (lines) => ({
    reports: lines.filter((line) => line.className === '').map((line) => line.textContent),
    warnings: lines.filter((line) => line.className !== '').map((line) => line.textContent),
  }));
}

// The lines of a native run, reports and warnings apart.
export function nativeLines(run) {
  const lines = (output) => output.split('\n').filter((line) => line !== '');
  return { reports: lines(run.stdout), warnings: lines(run.stderr) };
}
