// The page in Debian's chromium, opened from the disk and used as a player
// uses it: open a save, edit, load army files, build and extract; what it
// downloads is compared with what the native program makes of the same
// files, and the page may ask for nothing beyond file:, data: and blob:.
//
// VORTRANE_PAGE names index.html, VORTRANE_NATIVE the native program and
// CHROMIUM the browser; VORTRANE_SCREENSHOT, where set, receives a picture
// of the page after the first build.
//
// The checks run after a pause in typing; settle() waits for the last.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, extname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const { default: puppeteer } = await import('puppeteer-core').catch(() => {
  throw new Error('puppeteer-core is not installed: run npm ci in web/');
});

import { regularFilesIn, runNative, scratchDir } from './native.mjs';
import { armyData, arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

const pagePath = process.env.VORTRANE_PAGE;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
if (!pagePath) throw new Error('set VORTRANE_PAGE to index.html');

const kAllowedSchemes = new Set(['file:', 'data:', 'blob:']);
const kSettleMilliseconds = 1500;
const kResponsiveMilliseconds = 5000;

const sampleSave = new Uint8Array(readFileSync(new URL('../../sample/savegame.3', import.meta.url)));
// The army files alone, from the files a run leaves.
function armyFiles(files) {
  return Object.fromEntries(Object.entries(files).filter(([name]) => name.startsWith('army')));
}

const sampleArmies = armyFiles(runNative(['extract', '3'], { 'savegame.3': sampleSave }).files);

// What an editor shows for an ASCII army text: plain lines where its line
// ends agree, its CRs as marks where they do not.
function shownText(ascii) {
  const mixed = /\r(?!\n)/.test(ascii) || (/\r\n/.test(ascii) && /(^|[^\r])\n/.test(ascii));
  return mixed ? ascii.replace(/\r/g, '\u21B5') : ascii.replace(/\r\n/g, '\n');
}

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
async function openPage(url = pathToFileURL(pagePath).href, { beforeStart } = {}) {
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

function fileIn(name, content) {
  const dir = scratchDir();
  const path = join(dir, name);
  writeFileSync(path, content);
  return path;
}

async function openSave(tab, name, content) {
  const input = await tab.page.$('#savefile');
  await tab.done(() => input.uploadFile(fileIn(name, content)));
  await settle(tab.page);
}

// Waits until the check asked for last has run.
async function settle(page) {
  await page.waitForFunction(() => document.body.dataset.pending === undefined || document.body.dataset.checked === document.body.dataset.pending);
}

// The notes beside each army, without the words of a button beside them.
async function notesOf(page) {
  return page.evaluate(() =>
    [1, 2, 3, 4].map((n) =>
      Array.from(document.getElementById(`army-${n}-notes`).querySelectorAll('li'), (note) =>
        Array.from(note.childNodes, (part) => (part.nodeName === 'BUTTON' ? '' : part.textContent)).join('').trim(),
      ).join(''),
    ),
  );
}

async function buildOffered(page) {
  return page.$eval('#build', (button) => !button.disabled);
}

async function editorTexts(page) {
  return page.evaluate(() => [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}`).value));
}

async function messages(page) {
  return page.$eval('#messages', (box) => box.textContent);
}

async function waitForDownload(tab, name) {
  const path = join(tab.downloads, name);
  for (let waited = 0; waited < 10000; waited += 100) {
    if (tab.completed.has(name)) return new Uint8Array(readFileSync(path));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`${name} was not downloaded`);
}

async function assertNothingDownloaded(dir) {
  await new Promise((resolve) => setTimeout(resolve, kSettleMilliseconds));
  assert.deepEqual(existsSync(dir) ? readdirSync(dir) : [], []);
}

// Moves the focus with the keyboard alone, as a player without a mouse
// does: Tab, and in an editor, where Tab types a tab, Escape first.
async function tabTo(page, id) {
  for (let presses = 0; presses < 80; ++presses) {
    const [active, tag] = await page.evaluate(() => [document.activeElement?.id, document.activeElement?.tagName]);
    if (active === id) return;
    if (tag === 'TEXTAREA') await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
  }
  throw new Error(`#${id} cannot be reached with Tab`);
}

async function press(tab, id) {
  await settle(tab.page);
  await tab.done(async () => {
    await tabTo(tab.page, id);
    await tab.page.keyboard.press('Enter');
  });
}

// Tabs into the army's editor and puts the caret at the text's start
// ('Home') or end ('End').
async function placeCaret(page, number, end) {
  await tabTo(page, `army-${number}`);
  await page.keyboard.down('Control');
  await page.keyboard.press(end);
  await page.keyboard.up('Control');
}

// Chromium now and then lets a key press on a file input go by without a
// chooser when the machine is busy; the press is tried again, as a player
// would press again.
async function chooseFromKeyboard(tab, id, paths) {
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
async function typeSaveNumber(tab, number) {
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

function asText(content) {
  return Buffer.from(content).toString('latin1');
}

// The page's build of `content` under `name`, compared with the native
// build of the same save with `edited` (army files by name) in place of
// the extracted ones.
async function assertBuildsAsNative(tab, name, content, edited, what) {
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
function unpack(archive) {
  const unpacked = scratchDir();
  writeFileSync(join(unpacked, 'armies.zip'), archive);
  const unzip = spawnSync('python3', ['-m', 'zipfile', '-e', 'armies.zip', 'out'], { cwd: unpacked });
  assert.equal(unzip.status, 0, unzip.stderr.toString());
  return regularFilesIn(join(unpacked, 'out'));
}

// Drops files onto the element `selector` picks, as a file manager does.
async function dropFiles(tab, selector, files) {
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
async function paste(page, content) {
  await page.evaluate((pasted) => {
    const transfer = new DataTransfer();
    transfer.setData('text/plain', pasted);
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true, cancelable: true }));
  }, content);
}

async function shownState(page) {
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
function sampleArmy(number, from, to) {
  const text = asText(sampleArmies[`army3-${number}.txt`]);
  assert.ok(text.includes(from), from);
  return bytes(text.replace(from, to));
}

describe('the page', () => {
  test('opens the sample save, edits army 1 and builds what the native tool builds', async () => {
    const tab = await openPage();
    await chooseFromKeyboard(tab, 'savefile', [fileIn('savegame.3', sampleSave)]);
    assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
    const shown = await editorTexts(tab.page);
    for (let number = 1; number <= 4; ++number) {
      assert.equal(shown[number - 1], shownText(asText(sampleArmies[`army3-${number}.txt`])), `army ${number}`);
    }

    await placeCaret(tab.page, 1, 'End');
    await tab.page.keyboard.type('Gold=250');
    await tab.page.keyboard.press('Enter');
    const edited = bytes(sampleArmies['army3-1.txt'], 'Gold=250\r\n');
    const built = await assertBuildsAsNative(tab, 'savegame.3', sampleSave, { 'army3-1.txt': edited }, 'Gold=250');
    const state = await shownState(tab.page);
    assert.equal(state.outcome, `Built savegame.x, ${built.length.toLocaleString('en')} bytes: copy it over savegame.3, and keep a backup.`);
    assert.ok(state.messages.includes('Reading  ARMY3-1'), state.messages);
    if (process.env.VORTRANE_SCREENSHOT) {
      await tab.page.screenshot({ path: process.env.VORTRANE_SCREENSHOT, fullPage: true });
    }
    await tab.finish();
  });

  test('opens a savefile dropped onto the page', async () => {
    const tab = await openPage();
    await dropFiles(tab, 'body', [{ name: 'SAVEGAME.3', content: sampleSave }]);
    assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
    assert.equal((await editorTexts(tab.page))[1], shownText(asText(sampleArmies['army3-2.txt'])));
    await tab.finish();
  });

  test('keeps every byte of an army through its editor', async () => {
    const everyByte = Uint8Array.from({ length: 256 }, (_, byte) => byte);
    const armies = dosArmies();
    armies[2] = bytes(armies[2], everyByte, '\r\r\n\n\r', everyByte.slice().reverse());
    const save = arrangedSave(head('Every byte', 256), armies, 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.6', save);
    const built = await assertBuildsAsNative(tab, 'savegame.6', save, {}, 'every byte');
    assert.deepEqual(built, save);
    await tab.finish();
  });

  test('opens and builds a save of 1 MiB without keeping the page busy', async () => {
    const save = arrangedSave(head('A long campaign', 4000), dosArmies(5), new Uint8Array(1 << 20).fill(0x5a));
    const tab = await openPage();
    const started = Date.now();
    await openSave(tab, 'savegame.8', save);
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    // Far above the time it takes here: a bound for a page that has
    // stopped answering, not a benchmark (web/tests/timings.mjs is one).
    assert.ok(Date.now() - started < kResponsiveMilliseconds, `${Date.now() - started} ms`);
    assert.deepEqual(built, save);
    await tab.finish();
  });

  test('loads army files edited elsewhere and builds with them', async () => {
    const tab = await openPage();
    await openSave(tab, 'SaveGame.3', sampleSave);
    const dir = scratchDir();
    const second = bytes(sampleArmies['army3-2.txt'], 'Unit=Archers\t40\t2\r\n');
    const fourth = bytes('[MERCANARIES]\r\nName=Reserve of the north\r\n');
    writeFileSync(join(dir, 'army3-2.txt'), second);
    writeFileSync(join(dir, 'army3-4.txt'), fourth);
    await chooseFromKeyboard(tab, 'armyfiles', [join(dir, 'army3-2.txt'), join(dir, 'army3-4.txt')]);
    const shown = await editorTexts(tab.page);
    assert.equal(shown[1], shownText(asText(second)));
    assert.equal(shown[3], shownText(asText(fourth)));

    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-2.txt': second, 'army3-4.txt': fourth };
    assert.deepEqual(built, runNative(['build', '3'], files).files['savegame.x']);
    await tab.finish();
  });

  test('edits the armies from the fifth on, folded after the fourth, and builds and zips them as the native tool does', async () => {
    const save = arrangedSave(head('Six armies', 600), dosArmies(6), 'TAIL');
    const extracted = armyFiles(runNative(['extract', '4'], { 'savegame.4': save }).files);
    const dropped = bytes('[MERCANARIES]\r\nName\tDropped fifth\r\n');
    const typedSixth = bytes(extracted['army4-6.txt'], 'Gold\t250\r\n');
    for (const { what, act, edited } of [
      {
        what: 'army 6 typed in its editor',
        act: async (tab) => {
          await tab.page.click('#more-armies-count');
          await placeCaret(tab.page, 6, 'End');
          await tab.page.keyboard.type('Gold\t250');
          await tab.page.keyboard.press('Enter');
        },
        edited: { 'army4-6.txt': typedSixth },
      },
      {
        what: 'an army5 file dropped',
        act: (tab) => dropFiles(tab, 'body', [{ name: 'army4-5.txt', content: dropped }]),
        edited: { 'army4-5.txt': dropped },
      },
    ]) {
      const tab = await openPage();
      await openSave(tab, 'savegame.4', save);
      const folded = await tab.page.evaluate(() => ({
        open: document.getElementById('more-armies').open,
        summary: document.getElementById('more-armies-count').textContent,
        inside: Array.from(document.querySelectorAll('#more-editors textarea'), (box) => box.id),
        texts: [5, 6].map((n) => document.getElementById(`army-${n}`).value),
      }));
      assert.deepEqual(folded, {
        open: false,
        summary: "Armies 5 to 6, in the save's tail",
        inside: ['army-5', 'army-6'],
        texts: [5, 6].map((n) => shownText(asText(extracted[`army4-${n}.txt`]))),
      }, what);
      await act(tab);
      await settle(tab.page);
      for (const [name, content] of Object.entries(edited)) {
        const number = Number(name.slice('army4-'.length, -'.txt'.length));
        assert.equal(await tab.page.$eval(`#army-${number}`, (box) => box.value), shownText(asText(content)), what);
        assert.equal(await tab.page.$eval(`#army-${number}-revert`, (button) => button.hidden), false, `${what}: Revert offered`);
      }
      await assertBuildsAsNative(tab, 'savegame.4', save, edited, what);
      await press(tab, 'extract');
      const unpacked = unpack(await waitForDownload(tab, 'savegame.4-armies.zip'));
      const built = runNative(['build', '4'], { ...extracted, 'savegame.4': save, ...edited });
      assert.deepEqual(unpacked, { ...extracted, ...edited, 'army4-origin.txt': built.files['army4-origin.txt'] }, what);
      assert.match((await shownState(tab.page)).outcome, /^Downloaded savegame\.4-armies\.zip: 6 army files \(army4-1\.txt to army4-6\.txt\), 1 of them edited/, what);
      await tab.finish();
    }
  });

  test('shows each warning beside its army as soon as the files are loaded, and still builds', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const dir = scratchDir();
    const expanded = bytes(asText(sampleArmies['army3-1.txt']).replace(/\t/g, '    '));
    const unixLines = bytes(asText(sampleArmies['army3-2.txt']).replace(/\r\n/g, '\n'));
    // Notepad's ANSI ä, E4, which the page shows as code page 437's Σ.
    const ansi = bytes(sampleArmies['army3-3.txt'], 'Unit=M\xe4nner\t5\t50\r\n');
    writeFileSync(join(dir, 'army3-1.txt'), expanded);
    writeFileSync(join(dir, 'army3-2.txt'), unixLines);
    writeFileSync(join(dir, 'army3-3.txt'), ansi);
    await chooseFromKeyboard(tab, 'armyfiles', ['army3-1.txt', 'army3-2.txt', 'army3-3.txt'].map((name) => join(dir, name)));
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-1.txt': expanded, 'army3-2.txt': unixLines, 'army3-3.txt': ansi };
    const besideArmies = (stderr) => {
      const warnings = stderr.trim().split('\n');
      return [1, 2, 3, 4].map((n) => warnings.filter((line) => line.includes(`army3-${n}.txt`)).join(''));
    };
    const checked = besideArmies(runNative(['check', '3'], files).stderr);
    assert.ok(checked.slice(0, 3).every((note) => note !== ''), 'a warning for each of the edited armies');
    assert.deepEqual(await notesOf(tab.page), checked, 'before any build');
    assert.ok(await buildOffered(tab.page), 'warnings leave the build offered');

    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const native = runNative(['build', '3'], files);
    assert.deepEqual(built, native.files['savegame.x']);
    assert.deepEqual(await notesOf(tab.page), besideArmies(native.stderr), 'after the build');
    await tab.finish();
  });

  test('keeps an edit when the save number changes, and builds under the new one', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 4, 'End');
    await tab.page.keyboard.type('Leader=Ada');
    await tab.page.keyboard.press('Enter');
    // A slip first: the tool refuses the number, and the edit stays.
    for (const number of ['5x', '5']) {
      await typeSaveNumber(tab, number);
      assert.equal(await buildOffered(tab.page), number === '5', `build offered for ${number}`);
    }
    assert.equal(await tab.page.$eval('#army-4-file', (label) => label.textContent), 'army5-4.txt');
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');

    const files = { 'savegame.5': sampleSave, 'army5-4.txt': bytes(sampleArmies['army3-4.txt'], 'Leader=Ada\r\n') };
    for (const number of [1, 2, 3]) files[`army5-${number}.txt`] = sampleArmies[`army3-${number}.txt`];
    assert.deepEqual(built, runNative(['build', '5'], files).files['savegame.x']);
    await tab.finish();
  });

  test('downloads the army files as the editors hold them in one ZIP archive, and says so in its own words', async () => {
    const edited = { 'army3-2.txt': sampleArmy(2, 'Hedda', 'Hedda the Bold'), 'army3-4.txt': sampleArmy(4, 'Reserve', 'Reserve Two') };
    for (const { what, typed, files, how } of [
      { what: 'no edits', typed: [], files: sampleArmies, how: 'none of them edited' },
      { what: 'two edited', typed: [[2, 'Hedda', ' the Bold'], [4, 'Reserve', ' Two']], files: { ...sampleArmies, ...edited }, how: '2 of them edited' },
    ]) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      for (const [number, after, added] of typed) {
        await tab.page.$eval(`#army-${number}`, (box, [after, added]) => {
          const at = box.value.indexOf(after) + after.length;
          box.value = box.value.slice(0, at) + added + box.value.slice(at);
          box.dispatchEvent(new Event('input'));
        }, [after, added]);
      }
      await press(tab, 'extract');
      const unpacked = unpack(await waitForDownload(tab, 'savegame.3-armies.zip'));
      assert.deepEqual(unpacked, files, what);
      const state = await shownState(tab.page);
      const line = `^Downloaded savegame\\.3-armies\\.zip: 4 army files \\(army3-1\\.txt to army3-4\\.txt\\), ${how}, and the note army3-origin\\.txt`;
      assert.match(state.outcome, new RegExp(line), what);
      assert.doesNotMatch(state.messages, /Wrote/, what);
      await tab.finish();
    }
  });

  test('offers no build for a save of three armies, and names the reason beside the button', async () => {
    const three = arrangedSave(head('Three of four', 10), dosArmies(3), 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.7', three);
    assert.equal(await tab.page.$eval('#army-4', (box) => box.disabled), true);
    const native = runNative(['build', '7'], runNative(['extract', '7'], { 'savegame.7': three }).files);
    assert.notEqual(native.exitCode, 0);
    const state = await shownState(tab.page);
    assert.ok(!state.buildOffered && state.extractOffered);
    assert.equal(state.buildReason, native.stderr.trim().split('\n').pop());
    await tab.finish();
  });

  test('works from a static web server as from the disk', async () => {
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css' };
    const server = createServer((request, response) => {
      const path = join(dirname(pagePath), new URL(request.url, 'http://x').pathname);
      if (!existsSync(path) || !types[extname(path)]) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[extname(path)] }).end(readFileSync(path));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const tab = await openPage(`http://127.0.0.1:${server.address().port}/index.html`);
      await openSave(tab, 'savegame.3', sampleSave);
      const shown = await editorTexts(tab.page);
      assert.equal(shown[3], shownText(asText(sampleArmies['army3-4.txt'])));
      await tab.finish();
    } finally {
      server.close();
    }
  });

  test('gives every control a label', async () => {
    const tab = await openPage();
    const unlabelled = await tab.page.$$eval('input, textarea, select, button', (controls) =>
      controls
        .filter((control) => (control.labels?.length ?? 0) === 0 && control.textContent.trim() === '')
        .map((control) => control.id || control.outerHTML),
    );
    assert.deepEqual(unlabelled, []);
    await tab.finish();
  });

  test('shows a mission name of markup as its characters', async () => {
    const markup = '<img src=x onerror=alert(1)>';
    const tab = await openPage();
    await openSave(tab, 'savegame.5', arrangedSave(head(markup, 77), dosArmies(), ''));
    assert.equal((await tab.page.$eval('#catalogue-mission', (cell) => cell.textContent)).trim(), markup);
    assert.equal(await tab.page.$$eval('img', (images) => images.length), 0);
    await tab.finish();
  });
});

describe('line ends and control bytes, however they are typed', () => {
  const mixedSave = arrangedSave(head('Mixed lines', 1), [armyData(']\r\nName=Mixed\r\nLeader=Ys\nGold=5\r\n'), ...dosArmies(3)], 'TAIL');
  const lfSave = arrangedSave(head('Plain lines', 1), [1, 2, 3, 4].map((n) => armyData(`]\nName=Unix ${n}\n`)), 'TAIL');
  const mixed = (from, to) => bytes('[MERCA]\r\nName=Mixed\r\nLeader=Ys\nGold=5\r\n'.replace(from, to));
  // Each case starts with the caret at the start of army 1 (3 for the
  // sample, whose line 2 is Name=Rijksguard).
  const cases = [
    { what: 'End, then typing', keys: ['ArrowDown', 'End'], type: ' Elite', army: sampleArmy(3, 'Rijksguard', 'Rijksguard Elite') },
    { what: 'End, then Backspace', keys: ['ArrowDown', 'End', 'Backspace'], army: sampleArmy(3, 'Rijksguard', 'Rijksguar') },
    { what: 'a click at the end of a line', click: true, type: ' Elite', army: sampleArmy(3, 'Rijksguard', 'Rijksguard Elite') },
    { what: 'a line break without Enter', keys: ['ArrowDown', 'End'], send: '\nGold=1', army: sampleArmy(3, 'Rijksguard', 'Rijksguard\r\nGold=1') },
    { what: 'Shift+Enter', keys: ['ArrowDown', 'End', 'Shift+Enter'], type: 'Gold=1', army: sampleArmy(3, 'Rijksguard', 'Rijksguard\r\nGold=1') },
    {
      what: 'text of other line ends, without a paste',
      keys: ['ArrowDown', 'End'],
      send: '\nUnit=Scouts\t4\t20\nItem=Horn\r\nGold=5\r',
      army: sampleArmy(3, 'Rijksguard', 'Rijksguard\r\nUnit=Scouts\t4\t20\r\nItem=Horn\r\nGold=5\r\n'),
    },
    { what: 'Tab', keys: ['ArrowDown', 'End', 'Tab'], type: '7', army: sampleArmy(3, 'Rijksguard', 'Rijksguard\t7') },
    { what: 'Enter in an LF army', save: lfSave, keys: ['ArrowDown', 'End', 'Enter'], type: 'Gold=1', army: bytes('[MERCA]\nName=Unix 1\nGold=1\n') },
    { what: 'End in a CR LF line of a mixed army', save: mixedSave, keys: ['ArrowDown', 'End'], type: ' Elite', army: mixed('Mixed', 'Mixed Elite') },
    { what: 'Enter on a CR LF line', save: mixedSave, keys: ['ArrowDown', 'End', 'Enter'], type: 'Gold=1', army: mixed('Mixed\r\n', 'Mixed\r\nGold=1\r\n') },
    { what: 'Enter on an LF line', save: mixedSave, keys: ['ArrowDown', 'ArrowDown', 'End', 'Enter'], type: 'Gold=1', army: mixed('Ys\n', 'Ys\nGold=1\n') },
    { what: 'a line break without Enter, mixed', save: mixedSave, keys: ['ArrowDown', 'End'], send: '\n', army: mixed('Mixed\r\n', 'Mixed\r\n\r\n') },
    { what: 'Backspace after a CR LF', save: mixedSave, keys: ['ArrowDown', 'ArrowDown', 'Backspace'], army: mixed('Mixed\r\n', 'Mixed') },
    { what: 'End, then Backspace, mixed', save: mixedSave, keys: ['ArrowDown', 'End', 'Backspace'], army: mixed('Mixed', 'Mixe') },
    { what: 'End, then Delete', save: mixedSave, keys: ['ArrowDown', 'End', 'Delete'], army: mixed('Mixed\r\n', 'Mixed') },
    { what: 'the arrow past a CR LF', save: mixedSave, keys: ['ArrowDown', 'End', 'ArrowRight'], type: 'X', army: mixed('Leader', 'XLeader') },
    { what: 'a paste with a CR alone', save: mixedSave, keys: ['ArrowDown', 'ArrowDown'], paste: 'A\rB', army: mixed('Leader', 'A\nBLeader') },
  ];
  test('says which line end an army without one will take', async () => {
    const others = { LF: [2, 3, 4].map((n) => armyData(`]\nName=Unix ${n}\n`)), 'CR LF': dosArmies(3) };
    for (const [lineEnd, rest] of Object.entries(others)) {
      const tab = await openPage();
      await openSave(tab, 'savegame.4', arrangedSave(head('One line', 1), [armyData(']'), ...rest], 'TAIL'));
      const status = () => tab.page.$eval('#army-1-status', (line) => line.textContent);
      assert.match(await status(), new RegExp(`; no line ends yet; new lines take ${lineEnd}\\.$`), lineEnd);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.press('Enter');
      assert.match(await status(), new RegExp(`; every line ends in ${lineEnd}\\.$`), lineEnd);
      await tab.finish();
    }
  });

  test('writes the line end of the army, or of the line, and never cuts a CR LF', async () => {
    for (const { what, save = sampleSave, keys = [], click, type, send, paste: pasted, army } of cases) {
      const tab = await openPage();
      const name = save === sampleSave ? 'savegame.3' : 'savegame.4';
      const number = save === sampleSave ? 3 : 1;
      await openSave(tab, name, save);
      await placeCaret(tab.page, number, 'Home');
      if (click) {
        // Far right of line 2, past its end.
        const spot = await tab.page.$eval(`#army-${number}`, (box) => {
          const frame = box.getBoundingClientRect();
          const size = parseFloat(getComputedStyle(box).fontSize);
          return { x: frame.right - 40, y: frame.top + 3 + size * 1.75 };
        });
        await tab.page.mouse.click(spot.x, spot.y);
      }
      for (const key of keys) {
        const [modifier, pressed] = key.includes('+') ? key.split('+') : [null, key];
        if (modifier) await tab.page.keyboard.down(modifier);
        await tab.page.keyboard.press(pressed);
        if (modifier) await tab.page.keyboard.up(modifier);
      }
      if (type) await tab.page.keyboard.type(type);
      if (send) await tab.page.keyboard.sendCharacter(send);
      if (pasted) await paste(tab.page, pasted);
      const fileName = `army${name.slice(-1)}-${number}.txt`;
      await assertBuildsAsNative(tab, name, save, { [fileName]: army }, what);
      await tab.finish();
    }
  });

  test('refuses the mark and each control glyph the army did not hold, naming them beside it', async () => {
    const cases = [
      { what: 'the return mark in a CR LF army', typed: '\u21B5', note: /^Army 3, line 2: \u201C\u21B5\u201D \(U\+21B5\) is not a character of code page 437; change it before building\.$/ },
      {
        what: 'the DOS end-of-file mark, a bell and an escape',
        typed: '\u2192 \u2022 \u2190',
        note: /^Army 3, line 2: \u201C\u2192\u201D \(U\+2192\) stands for the control byte 1A, which this army did not hold; line 2: \u201C\u2022\u201D \(U\+2022\) stands for the control byte 07, .*; line 2: \u201C\u2190\u201D \(U\+2190\) stands for the control byte 1B, .*; change them before building\.$/,
      },
    ];
    for (const { what, typed, note } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 3, 'Home');
      await tab.page.keyboard.press('ArrowDown');
      await tab.page.keyboard.type(typed);
      await settle(tab.page);
      const state = await shownState(tab.page);
      assert.match(state.notes[2], note, what);
      assert.ok(!state.buildOffered, what);
      assert.match(state.buildReason, /^Army 3 cannot be written as it stands/, what);
      await tab.finish();
    }
  });

  test('moves on with Escape, then Tab, and copies a marked army with its real bytes', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.4', mixedSave);
    await placeCaret(tab.page, 1, 'Home');
    await tab.page.keyboard.press('Escape');
    await tab.page.keyboard.press('Tab');
    // The next control is the army's Changes view.
    assert.equal(await tab.page.evaluate(() => document.activeElement.closest('details')?.id), 'army-1-changes');
    const copied = await tab.page.evaluate(() => {
      const box = document.getElementById('army-1');
      box.focus();
      box.select();
      const transfer = new DataTransfer();
      box.dispatchEvent(new ClipboardEvent('copy', { clipboardData: transfer, bubbles: true, cancelable: true }));
      return transfer.getData('text/plain');
    });
    assert.equal(copied, '[MERCA]\r\nName=Mixed\r\nLeader=Ys\nGold=5\r\n');
    const hint = await tab.page.$eval('#editing-hint', (element) => element.textContent);
    assert.match(hint, /Escape, then Tab/);
    await tab.finish();
  });
});

describe('feedback in view', () => {
  test('names an army file of UTF-8, a byte order mark or UTF-16 when it is loaded, and offers no build', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const utf8 = bytes(sampleArmies['army3-1.txt'], Buffer.from('Unit=M\u00E4nner\t5\t50\r\n', 'utf8'));
    const bom = bytes([0xef, 0xbb, 0xbf], sampleArmies['army3-2.txt']);
    const utf16 = bytes([0xff, 0xfe], Buffer.from(asText(sampleArmies['army3-3.txt']), 'utf16le'));
    const dropped = [['army3-1.txt', utf8], ['army3-2.txt', bom], ['army3-3.txt', utf16]];
    await dropFiles(tab, 'body', dropped.map(([name, content]) => ({ name, content })));
    const state = await shownState(tab.page);
    assert.match(state.notes[0], /army3-1\.txt holds letters saved as UTF-8/);
    assert.match(state.notes[1], /army3-2\.txt: an editor put a byte order mark in front of the text/);
    assert.match(state.notes[2], /army3-3\.txt: an editor saved the text as UTF-16/);
    assert.ok(!state.buildOffered);
    assert.notEqual(state.buildReason, '');
    await tab.finish();
  });

  test('says what the page wrote of letters that look alike or mean other things elsewhere', async () => {
    const typedLetters = /The page wrote these letters in code page 437, as they were typed/;
    const windowsLetters = /army3-2\.txt holds letters saved in Windows' ANSI code page/;
    const noBreakSpace = /Army 2, line 3: a no-break space \(byte FF\) looks like a blank/;
    // \xEA is \u03A9 in code page 437, a letter of Windows' too.
    const loaded = bytes(sampleArmies['army3-2.txt'], 'Unit=L\xEAs\r\n');
    const cases = [
      { what: 'letters typed', typed: 'Unit=L\u03A9s \u00B1\u00F7\u221A\u03B1\u03A3', notes: [windowsLetters, typedLetters] },
      { what: 'letters in a file loaded', file: loaded, notes: [windowsLetters], absent: [typedLetters] },
      { what: 'a no-break space pasted', pasted: 'Gold=\u00A01', line: 3, notes: [noBreakSpace] },
    ];
    for (const { what, typed, file, pasted, notes, absent = [] } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      if (file) await dropFiles(tab, 'body', [{ name: 'army3-2.txt', content: file }]);
      await tab.page.$eval('#army-2', (box, added) => {
        box.value = box.value.split('\n').toSpliced(2, 0, added).join('\n');
        box.dispatchEvent(new Event('input'));
      }, typed ?? pasted ?? 'Gold=1');
      await settle(tab.page);
      const shown = (await notesOf(tab.page))[1];
      for (const note of notes) assert.match(shown, note, what);
      for (const note of absent) assert.doesNotMatch(shown, note, what);
      // Only a file loaded was saved in another code page, and can be converted.
      const buttons = await tab.page.$$eval('#army-2-notes button', (found) => found.map((button) => button.textContent));
      assert.deepEqual(buttons, file ? ["Convert the changed lines from Windows' ANSI code page"] : [], what);
      await tab.finish();
    }
  });

  test('makes one build of a double click, and keeps the bar in view while the player edits', async () => {
    for (const width of [1100, 420]) {
      const tab = await openPage();
      await tab.page.setViewport({ width, height: 700 });
      await openSave(tab, 'savegame.3', sampleSave);
      for (const number of [1, 4]) {
        await placeCaret(tab.page, number, 'End');
        const bar = await tab.page.evaluate(() => {
          const frame = document.getElementById('build').getBoundingClientRect();
          return { top: frame.top, bottom: frame.bottom, height: innerHeight };
        });
        assert.ok(bar.top >= 0 && bar.bottom <= bar.height, `${width} px, army ${number}: the button at ${bar.top} to ${bar.bottom} of ${bar.height}`);
      }
      // Each control Tab reaches, an editor's first line too, stands clear
      // of the bar; Escape lets Tab leave an editor.
      await tab.page.evaluate(() => {
        document.activeElement.blur();
        scrollTo(0, 0);
      });
      for (let step = 0; step < 40; ++step) {
        await tab.page.keyboard.press('Tab');
        const place = await tab.page.evaluate(() => {
          const focused = document.activeElement;
          const bar = document.getElementById('bar');
          if (bar.contains(focused)) return null;
          const frame = focused.getBoundingClientRect();
          return { id: focused.id || focused.tagName, top: frame.top, seen: frame.top + Math.min(frame.height, 20), bar: bar.getBoundingClientRect().top, editor: focused.tagName === 'TEXTAREA' };
        });
        if (!place) continue;
        assert.ok(place.seen <= place.bar, `${width} px: ${place.id} at ${place.top}, the bar at ${place.bar}`);
        if (place.editor) await tab.page.keyboard.press('Escape');
      }
      await settle(tab.page);
      await tab.done(() => tab.page.click('#build', { clickCount: 2 }));
      await waitForDownload(tab, 'savegame.x');
      await new Promise((resolve) => setTimeout(resolve, kSettleMilliseconds));
      assert.deepEqual(readdirSync(tab.downloads), ['savegame.x'], `${width} px`);
      await tab.finish();
    }
  });

  test("shows an army's changes as the program's diff, kept up with the typing", async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const diffOf = (page, number) => page.$$eval(`#army-${number}-diff span`, (lines) => lines.map((line) => line.textContent));
    const nativePart = (edited) => {
      const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-2.txt': edited };
      const lines = runNative(['diff', '--color=never', '3'], files).stdout.split('\n');
      const start = lines.indexOf('--- savegame.3 army 2');
      const end = lines.findIndex((line, at) => at > start + 1 && line.startsWith('--- savegame.3 army '));
      return lines.slice(start, end < 0 ? lines.length - 1 : end);
    };
    await placeCaret(tab.page, 2, 'Home');
    for (const key of ['ArrowDown', 'ArrowDown', 'End']) await tab.page.keyboard.press(key);
    await tab.page.keyboard.type(' the Bold');
    await settle(tab.page);
    for (const number of [1, 2]) await tab.done(() => tab.page.click(`#army-${number}-changes summary`));
    assert.deepEqual(await diffOf(tab.page, 2), nativePart(sampleArmy(2, 'Hedda', 'Hedda the Bold')));
    assert.deepEqual(await diffOf(tab.page, 1), ['No changes: this is the army as the save holds it.']);
    await tab.page.focus('#army-2');
    await tab.page.keyboard.press('Enter');
    await tab.page.keyboard.type('Gold=4');
    await settle(tab.page);
    assert.deepEqual(await diffOf(tab.page, 2), nativePart(sampleArmy(2, 'Hedda', 'Hedda the Bold\r\nGold=4')));
    await tab.finish();
  });

  test('puts an army back as extracted when asked, and keeps edits over reloads of the tab', async () => {
    const large = arrangedSave(head('Large', 2), dosArmies(), new Uint8Array(3 << 20).fill(0x41));
    const outcome = (tab) => tab.page.$eval('#outcome', (line) => line.textContent);
    const offer = (tab) => tab.page.$eval('#restore', (shown) => (shown.hidden ? null : shown.textContent));
    for (const { what, name, content, keptWhole } of [
      { what: 'a small save', name: 'savegame.3', content: sampleSave, keptWhole: true },
      { what: 'a save too large to keep', name: 'savegame.9', content: large, keptWhole: false },
    ]) {
      const tab = await openPage();
      const reload = async () => {
        await tab.page.reload();
        await tab.page.waitForSelector('body[data-ready]');
      };
      await openSave(tab, name, content);
      const extracted = await editorTexts(tab.page);
      await placeCaret(tab.page, 2, 'End');
      // The reload comes within the pause in typing.
      await tab.page.keyboard.type('Gold=3');
      const edited = await editorTexts(tab.page);
      await reload();
      if (!keptWhole) {
        assert.deepEqual(await editorTexts(tab.page), ['', '', '', ''], what);
        assert.match(await offer(tab), new RegExp(`edits of 1 army of ${name}.*open ${name} again`), `${what}: the edits wait`);
        assert.equal(await outcome(tab), '', `${what}: said once in the bar`);
        // Opening the save again and reloading before the edits are put
        // back leaves them waiting.
        await openSave(tab, name, content);
        await reload();
        assert.match(await offer(tab), new RegExp(`edits of 1 army of ${name}`), `${what}: after a second reload`);
        await openSave(tab, name, content);
        assert.match(await offer(tab), /edits of 1 army/, `${what}: the edits are offered`);
        await tab.page.click('#restore-button');
      }
      await settle(tab.page);
      assert.deepEqual(await editorTexts(tab.page), edited, `${what}: after the reload`);
      assert.equal(await outcome(tab), `Put back the edits of ${name} that this tab kept.`, what);
      await tab.page.focus('#army-2');
      await undoPresses(tab.page, 'Control+KeyZ', 2);
      assert.deepEqual(await editorTexts(tab.page), edited, `${what}: undo goes back no further than the edits put back`);
      tab.answerDialogs(false);
      await tab.page.click('#army-2-revert');
      assert.deepEqual(await editorTexts(tab.page), edited, `${what}: a revert turned down`);
      tab.answerDialogs(true);
      await tab.page.click('#army-2-revert');
      assert.deepEqual(await editorTexts(tab.page), extracted, `${what}: reverted`);
      assert.deepEqual(tab.dialogs, Array(2).fill('Put army 2 back as the save holds it? Undo in its editor brings the edits back.'), what);
      assert.equal(await tab.page.$eval('#army-2-revert', (button) => button.hidden), true, what);
      await tab.finish();
    }
  });

  test('counts as saved the texts a build was given, over a reload too', async () => {
    const large = arrangedSave(head('Large', 2), dosArmies(), new Uint8Array(3 << 20).fill(0x41));
    const other = arrangedSave(head('Another campaign', 5), dosArmies(), 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.3', large);
    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.type('Gold=3');
    await settle(tab.page);
    await tab.done(() => tab.page.click('#build'));
    await waitForDownload(tab, 'savegame.x');
    await tab.page.reload();
    await tab.page.waitForSelector('body[data-ready]');
    await openSave(tab, 'savegame.3', large);
    await tab.page.click('#restore-button');
    await settle(tab.page);
    // A built edit asks nothing; one typed while the build runs does.
    await openSave(tab, 'savegame.5', other);
    assert.equal((await shownState(tab.page)).mission, 'Another campaign');
    await openSave(tab, 'savegame.3', large);
    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.type('Gold=3');
    await settle(tab.page);
    await tab.done(async () => {
      await tab.page.$eval('#build', (button) => button.click());
      await tab.page.keyboard.type('0');
    });
    tab.answerDialogs(false);
    await openSave(tab, 'savegame.5', other);
    assert.deepEqual(tab.dialogs, ['The armies hold edits that are in no save yet. Open savegame.5 all the same, and lose them?']);
    await tab.finish();
  });

  test('forgets the edits kept for a save when told to', async () => {
    const large = arrangedSave(head('Large', 2), dosArmies(), new Uint8Array(3 << 20).fill(0x41));
    const tab = await openPage();
    await openSave(tab, 'savegame.9', large);
    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.type('Gold=3');
    await tab.page.reload();
    await tab.page.waitForSelector('body[data-ready]');
    await tab.page.click('#restore-forget');
    assert.equal(await tab.page.$eval('#restore', (offer) => offer.hidden), true);
    await tab.page.reload();
    await tab.page.waitForSelector('body[data-ready]');
    await openSave(tab, 'savegame.9', large);
    assert.equal(await tab.page.$eval('#restore', (offer) => offer.hidden), true, 'no offer once forgotten');
    await tab.finish();
  });
});

describe('the page, as a new player tries it', () => {
  test('sends each dropped file where its name says, asking where it names another save', async () => {
    const army = (name) => bytes(`[MERCANARIES]\r\nName=${name}\r\n`);
    const cases = [
      { name: 'army3-2 (1).txt', number: 2, loaded: true },
      { name: 'ARMY3-4.TXT', number: 4, loaded: true, target: '#army-1' },
      { name: 'army5-1.txt', number: 1, asks: true, accept: true, loaded: true },
      { name: 'army5-1.txt', number: 1, asks: true, accept: false, loaded: false },
      { name: 'army3-5.txt', refusal: /army3-5\.txt: the open save holds no army 5; not loaded/ },
      { name: 'army3-1.txt.bak', refusal: /army3-1\.txt\.bak: a copy the tool kept of an army file; not used in the editors/ },
      { name: 'army3-1.txt.2.bak', refusal: /not used in the editors/ },
      { name: 'army3-origin.txt', report: /army3-origin\.txt: the note of where the army files came from, kept for the builds/ },
      { name: 'notes.txt', refusal: /notes\.txt: not named as a savefile .*; not opened/ },
    ];
    for (const { name, number, loaded, asks, accept, refusal, report, target = 'body' } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type('Gold=7');
      const before = await editorTexts(tab.page);
      if (asks) tab.answerDialogs(accept);
      await dropFiles(tab, target, [{ name, content: army(name) }]);
      assert.equal(tab.dialogs.length, asks ? 1 : 0, `${name}: questions`);
      const shown = await editorTexts(tab.page);
      const expected = before.slice();
      if (loaded) expected[number - 1] = shownText(asText(army(name)));
      assert.deepEqual(shown, expected, name);
      const state = await shownState(tab.page);
      if (refusal) assert.match(state.messages, refusal, name);
      if (report) assert.match(state.messages, report, name);
      assert.equal(state.catalogueName, 'savegame.3', name);
      await tab.finish();
    }
  });

  test('sums up a drop in one line in the bar, the rest under Messages', async () => {
    const army = bytes('[MERCANARIES]\r\nName=Dropped\r\n');
    const cases = [
      {
        files: ['savegame.3', 'savegame.4'],
        outcome: 'Drop one savefile at a time; none was opened.',
        messages: 'Drop one savefile at a time; none was opened.',
      },
      {
        files: ['army3-2.txt', 'notes.txt', 'army3-5.txt'],
        outcome: 'Loaded army3-2.txt into army 2. (and 2 more lines under Messages)',
        messages: /^Loaded army3-2\.txt into army 2\.notes\.txt: not named .*army3-5\.txt: the open save holds no army 5; not loaded\.$/,
      },
    ];
    for (const { files, outcome, messages: lines } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await dropFiles(tab, 'body', files.map((name) => ({ name, content: name.startsWith('army') ? army : sampleSave })));
      const state = await shownState(tab.page);
      assert.equal(state.outcome, outcome, files.join());
      if (typeof lines === 'string') assert.equal(state.messages, lines, files.join());
      else assert.match(state.messages, lines, files.join());
      await tab.finish();
    }
  });

  test('asks before a new save, dropped or chosen, replaces edited armies', async () => {
    const other = arrangedSave(head('Another campaign', 5), dosArmies(), 'TAIL');
    const armyFile = { name: 'army5-1.txt', content: bytes('[MERCANARIES]\r\nName=Dropped\r\n') };
    for (const how of ['drop', 'drop with an army', 'choose']) {
      for (const accept of [false, true]) {
        const tab = await openPage();
        await openSave(tab, 'savegame.3', sampleSave);
        await placeCaret(tab.page, 2, 'End');
        await tab.page.keyboard.type('Gold=8');
        const edited = await editorTexts(tab.page);
        tab.answerDialogs(accept);
        const withArmy = how === 'drop with an army';
        if (how === 'choose') await openSave(tab, 'savegame.5', other);
        else await dropFiles(tab, '#army-2', [{ name: 'savegame.5', content: other }, ...(withArmy ? [armyFile] : [])]);
        assert.equal(tab.dialogs.length, 1, `${how}, ${accept}: one question`);
        const state = await shownState(tab.page);
        assert.equal(state.mission, accept ? 'Another campaign' : 'The Ford at Harrowmere', `${how}, ${accept}`);
        if (!accept) assert.deepEqual(await editorTexts(tab.page), edited, `${how}: the edits stay`);
        if (withArmy && accept) assert.equal((await editorTexts(tab.page))[0], shownText(asText(armyFile.content)), how);
        if (withArmy && !accept) assert.equal(state.messages, 'savegame.5 was not opened; nothing of the drop was loaded.', how);
        await tab.finish();
      }
    }
  });

  test('leaves text dragged into an editor to the editor', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const left = await tab.page.evaluate(() => {
      const box = document.getElementById('army-1');
      return ['dragover', 'drop'].map((type) => {
        const transfer = new DataTransfer();
        transfer.setData('text/plain', 'Gold=9');
        return box.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      });
    });
    assert.deepEqual(left, [true, true], 'dragover and drop of text are not cancelled');
    await tab.finish();
  });

  test('reads a file chosen again after it changed on the disk', async () => {
    const dir = scratchDir();
    const savePath = join(dir, 'savegame.3');
    const armyPath = join(dir, 'army3-2.txt');
    const tab = await openPage();
    writeFileSync(savePath, arrangedSave(head('First look', 1), dosArmies(), 'TAIL'));
    await chooseFromKeyboard(tab, 'savefile', [savePath]);
    writeFileSync(savePath, arrangedSave(head('Second look', 2), dosArmies(), 'TAIL'));
    await chooseFromKeyboard(tab, 'savefile', [savePath]);
    assert.equal((await shownState(tab.page)).mission, 'Second look');
    for (const text of ['[MERCA]\r\nName=First\r\n', '[MERCA]\r\nName=Second\r\n']) {
      writeFileSync(armyPath, text);
      await chooseFromKeyboard(tab, 'armyfiles', [armyPath]);
      assert.equal((await editorTexts(tab.page))[1], shownText(text));
    }
    const values = await tab.page.$$eval('input[type=file]', (inputs) => inputs.map((input) => input.value));
    assert.deepEqual(values, ['', ''], 'the choosers are empty after reading');
    await tab.finish();
  });

  test('takes a save number as the tool does, and says in its own words why it refuses one', async () => {
    const advice = 'Type the number of this save under Save number\\.$';
    const cases = [
      { name: 'savegame.3', typed: '3 ', opens: /^Opened savegame\.3: 4 armies/ },
      { name: 'savegame.3', typed: '\t3', opens: /^Opened savegame\.3: / },
      // A second download, as Chromium and Firefox name it.
      { name: 'savegame (1).3', opens: /^Opened savegame \(1\)\.3 as savegame\.3: 4 armies/ },
      { name: 'savegame(2).3', opens: /^Opened savegame\(2\)\.3 as savegame\.3: / },
      { name: 'savegame.x', refusal: new RegExp(`^savegame\\.x is a build, made from army files to be copied over a save, not a save the game wrote\\. ${advice}`) },
      { name: 'savegame.3.2.bak', refusal: new RegExp(`^savegame\\.3\\.2\\.bak is a backup of savegame\\.3, kept when another save was put in its place\\. ${advice}`) },
      { name: 'savegame.old', refusal: new RegExp(`^The name savegame\\.old gives no save number \\(\u201Cold\u201D is not one\\): .* ${advice}`) },
      { name: 'savegame.3', typed: '\u20AC', refusal: /\u201C\u20AC\u201D is not a save number: a save number is digits/ },
      { name: 'savegame.3', typed: 'x', refusal: /\u201Cx\u201D is not a save number/ },
    ];
    for (const { name, typed, opens, refusal } of cases) {
      const what = `${name}, ${JSON.stringify(typed)}`;
      const tab = await openPage();
      await openSave(tab, name, sampleSave);
      if (typed !== undefined) await typeSaveNumber(tab, typed);
      const state = await shownState(tab.page);
      if (opens) {
        assert.match(state.outcome, opens, what);
        assert.equal(state.catalogueName, 'savegame.3', what);
        assert.equal((await editorTexts(tab.page))[2], shownText(asText(sampleArmies['army3-3.txt'])), what);
        assert.ok(state.buildOffered && state.extractOffered, what);
      } else {
        assert.match(state.messages, refusal, what);
        assert.match(state.outcome, refusal, what);
        assert.doesNotMatch(state.messages, /vortrane|--help/, what);
        assert.equal(state.catalogueHidden, true, what);
        assert.ok(!state.buildOffered && !state.extractOffered, what);
        for (const status of state.statuses) assert.doesNotMatch(status, /holds no army/, what);
      }
      await tab.finish();
    }
  });

  test('builds a save named savegame.x once its number is typed', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.x', sampleSave);
    await typeSaveNumber(tab, '3');
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    assert.deepEqual(built, runNative(['build', '3'], { ...sampleArmies, 'savegame.3': sampleSave }).files['savegame.x']);
    await tab.finish();
  });

  test('says that a file without army records has none, and offers nothing to extract', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.4', bytes('just some text, with no record in it\r\n'));
    const state = await shownState(tab.page);
    assert.match(state.messages, /savegame\.4 holds no army records/);
    assert.ok(!state.buildOffered && !state.extractOffered);
    const titles = await tab.page.$$eval('#map-picture [aria-label]', (parts) => parts.map((part) => part.getAttribute('aria-label')));
    assert.ok(titles.length > 0 && titles.every((title) => !title.includes('between the records')), titles.join('; '));
    await tab.finish();
  });

  test('shows a text it cannot build beside its army, announced, and clears it once mended', async () => {
    const cases = [
      {
        what: 'a character outside code page 437',
        spoil: (page) => page.keyboard.type('\u20AC'),
        mend: (page) => page.keyboard.press('Backspace'),
        note: /^Army 2, line 2: \u201C\u20AC\u201D \(U\+20AC\) is not a character of code page 437/,
      },
      {
        what: 'an army too long for its record',
        spoil: (page) => page.keyboard.sendCharacter('A'.repeat(70000)),
        mend: (page) => page.keyboard.down('Control').then(() => page.keyboard.press('KeyZ')).then(() => page.keyboard.up('Control')),
        note: /^Army 2 is longer than an army record holds, 65,535 bytes/,
      },
    ];
    for (const { what, spoil, mend, note } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 2, 'Home');
      await tab.page.keyboard.press('ArrowDown');
      await spoil(tab.page);
      await settle(tab.page);
      const notes = async () =>
        tab.page.$$eval('#army-2-notes li', (items) =>
          items.map((item) => ({ text: item.textContent, refusal: item.classList.contains('refusal'), live: item.closest('[aria-live]') !== null })),
        );
      const before = await notes();
      assert.equal(before.length, 1, what);
      assert.match(before[0].text, note, what);
      assert.ok(before[0].refusal && before[0].live, `${what}: a refusal, announced`);
      assert.ok(!(await buildOffered(tab.page)), `${what}: no build offered`);
      await mend(tab.page);
      await settle(tab.page);
      assert.deepEqual(await notes(), [], `${what}, once mended`);
      assert.ok(await buildOffered(tab.page), `${what}: the build offered again`);
      await tab.finish();
    }
  });
});

describe('the map, the phone and the dark', () => {
  test('numbers the armies, names those in the tail as built in place, and names a part on focus and tap', async () => {
    const save = arrangedSave(head('Five armies', 1), dosArmies(5), 'TAIL');
    const shown = JSON.parse(runNative(['show', '--json', '5'], { 'savegame.5': save }).stdout);
    const tab = await openPage();
    await openSave(tab, 'savegame.5', save);
    const picture = await tab.page.evaluate(() => ({
      numbers: Array.from(document.querySelectorAll('#map-picture text'), (number) => number.textContent),
      armies: Array.from(document.querySelectorAll('#map-picture rect.army'), (area) => area.getAttribute('aria-label')),
      tail: document.querySelector('#map-picture rect.tail')?.getAttribute('aria-label'),
      tabStops: Array.from(document.querySelectorAll('#map-picture rect, #map-picture path'), (part) => part.getAttribute('tabindex')).sort().join(''),
    }));
    assert.deepEqual(picture.numbers, ['1', '2', '3', '4', '5']);
    assert.equal(picture.armies.length, 5);
    assert.match(picture.armies[4], /^army 5, in the tail, built in place: /);
    assert.ok(picture.tail.startsWith(`tail: offset ${shown.tail.start} `), picture.tail);
    assert.match(picture.tabStops, /^-1(?:-1)+0$/, 'one stop for Tab');
    const detail = () => tab.page.$eval('#map-detail', (element) => element.textContent);
    await tab.page.$eval('#map-picture rect.head', (area) => area.focus());
    assert.match(await detail(), /^head: offset 0 \(0x0\) to 256, 256 bytes$/);
    for (const [key, shows] of [['ArrowRight', /^army 1: offset 256 /], ['ArrowRight', /^tag at offset 256 \(0x100\): army 1$/], ['ArrowLeft', /^army 1: /], ['End', /^tail: /], ['Home', /^head: /]]) {
      await tab.page.keyboard.press(key);
      assert.match(await detail(), shows, key);
    }
    await tab.page.keyboard.press('Tab');
    assert.equal(await tab.page.evaluate(() => document.getElementById('map-picture').contains(document.activeElement)), false, 'Tab leaves the map');
    await (await tab.page.$$('#map-picture rect.army'))[4].tap();
    assert.equal(await detail(), picture.armies[4]);
    const editors = await tab.page.$$eval('textarea', (boxes) =>
      boxes.map((box) => [box.spellcheck, box.getAttribute('autocapitalize'), box.getAttribute('autocorrect')].join()),
    );
    assert.deepEqual(editors, Array(5).fill('false,off,off'));
    await tab.finish();
  });

  test('keeps the catalogue, the save number and the tag marks readable at 420 px, and the map says it scrolls', async () => {
    const tab = await openPage();
    await tab.page.setViewport({ width: 420, height: 900 });
    await openSave(tab, 'savegame.3', sampleSave);
    const layout = await tab.page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const middle = (element) => (box(element).top + box(element).bottom) / 2;
      const sameLine = (a, b) => middle(a) > box(b).top && middle(a) < box(b).bottom;
      const label = (id) => document.querySelector(`label[for=${id}]`);
      const marks = Array.from(document.querySelectorAll('#map-picture path'), (mark) => box(mark).height);
      const picture = document.getElementById('map-picture');
      return {
        pageWidth: document.documentElement.scrollWidth,
        moneyRight: box(document.getElementById('catalogue-money')).right,
        labelsBesideBoxes: ['savefile', 'savenumber'].filter((id) => sameLine(label(id), document.getElementById(id))),
        smallestMark: Math.min(...marks),
        scrolls: picture.scrollWidth > picture.clientWidth,
        saysSo: getComputedStyle(document.querySelector('.scroll-hint')).display !== 'none',
      };
    });
    assert.ok(layout.pageWidth <= 420, `the page is ${layout.pageWidth} px wide`);
    assert.ok(layout.moneyRight <= 420, `the money ends at ${layout.moneyRight} px`);
    assert.deepEqual(layout.labelsBesideBoxes, ['savefile', 'savenumber']);
    // A mark should be at least as high as a line of small print.
    assert.ok(layout.smallestMark >= 10, `a tag mark ${layout.smallestMark} px high`);
    assert.ok(layout.scrolls && layout.saysSo, 'the map scrolls and says so');
    await tab.finish();
  });

  test('follows a dark scheme', async () => {
    const tab = await openPage();
    const paper = () => tab.page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    const light = await paper();
    await tab.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
    const dark = await paper();
    assert.notEqual(dark, light);
    const [red, green, blue] = dark.match(/\d+/g).map(Number);
    assert.ok(red + green + blue < 150, dark);
    await tab.finish();
  });
});

// Presses keys such as 'End', 'Shift+ArrowRight' or 'X' in the focused
// element: one after the other with a pause for the page between them,
// or all at once, each sent before the page has answered the one before.
async function pressKeys(page, keys, { together = false } = {}) {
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
async function undoPresses(page, how, count, target = null) {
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

// The bytes of the page's army text of an army of CR LF lines.
function crlfBytes(shown) {
  return bytes(shown.replace(/\n/g, '\r\n'));
}

describe('undo, one army at a time', () => {
  // A line typed at the end of army `first`, then X at the end of army
  // `second`; undo pressed there `undos` times, then redo `redos` times.
  // Each army keeps its own steps, and the focus and the page stay put.
  const cases = [
    { first: 1, second: 4, undos: 1, how: 'Control+KeyZ' },
    { first: 1, second: 4, undos: 3, how: 'Control+KeyZ', redos: 1, redo: 'Control+Shift+KeyZ' },
    { first: 4, second: 1, undos: 2, how: 'historyUndo' },
    { first: 2, second: 2, undos: 2, how: 'Control+KeyZ', redos: 1, redo: 'Control+KeyY' },
    { first: 3, second: 2, undos: 1, how: 'historyUndo', redos: 2, redo: 'historyRedo' },
  ];
  test('takes back the steps of the army with the focus, and of no other', async () => {
    for (const { first, second, undos, how, redos = 0, redo } of cases) {
      const what = `army ${first}, then ${second}: ${undos} undo, ${redos} redo`;
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      const opened = await editorTexts(tab.page);
      // The texts each army goes through, step by step.
      const steps = opened.map((shown) => [shown]);
      await placeCaret(tab.page, first, 'End');
      await tab.page.keyboard.type('Gold=250');
      await tab.page.keyboard.press('Enter');
      steps[first - 1].push(`${opened[first - 1]}Gold=250`, `${opened[first - 1]}Gold=250\n`);
      await placeCaret(tab.page, second, 'End');
      await tab.page.keyboard.type('X');
      steps[second - 1].push(`${steps[second - 1].at(-1)}X`);
      const scrolled = await tab.page.evaluate(() => scrollY);
      await undoPresses(tab.page, how, undos, `#army-${first}`);
      if (redos > 0) await undoPresses(tab.page, redo, redos, `#army-${first}`);
      const expected = steps.map((texts) => texts.at(-1));
      const undone = steps[second - 1];
      expected[second - 1] = undone[Math.min(undone.length - 1, Math.max(0, undone.length - 1 - undos) + redos)];
      assert.deepEqual(await editorTexts(tab.page), expected, what);
      const place = await tab.page.evaluate(() => ({ focused: document.activeElement.id, scrolled: scrollY }));
      assert.deepEqual(place, { focused: `army-${second}`, scrolled }, `${what}: the focus and the page stay`);
      const edited = {};
      for (let number = 1; number <= 4; ++number) edited[`army3-${number}.txt`] = crlfBytes(expected[number - 1]);
      await assertBuildsAsNative(tab, 'savegame.3', sampleSave, edited, what);
      await tab.finish();
    }
  });

  test('makes a step of what the player calls one, back to the army as opened and no further', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    const opened = await editorTexts(tab.page);
    const army = async (number) => (await editorTexts(tab.page))[number - 1];
    const undoIn = async (number, count = 1) => {
      await tab.page.focus(`#army-${number}`);
      await undoPresses(tab.page, 'Control+KeyZ', count);
    };

    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.type('ab');
    await new Promise((resolve) => setTimeout(resolve, 1200));
    await tab.page.keyboard.type('cd');
    await pressKeys(tab.page, ['ArrowLeft', 'ArrowRight']);
    await tab.page.keyboard.type('ef');
    for (const left of ['abcd', 'ab', '']) {
      await undoIn(2);
      assert.equal(await army(2), `${opened[1]}${left}`, `typing, a pause, a move of the caret: ${left}`);
    }

    await placeCaret(tab.page, 2, 'End');
    await pressKeys(tab.page, ['Backspace', 'Backspace', 'Backspace', 'Delete']);
    assert.equal(await army(2), opened[1].slice(0, -3));
    await undoIn(2);
    assert.equal(await army(2), opened[1], 'a run of Backspace');

    // The text that undo brings back stands selected, as in the text
    // area's own undo.
    assert.deepEqual(await tab.page.$eval('#army-2', (box) => [box.selectionStart, box.selectionEnd]), [opened[1].length - 3, opened[1].length]);
    const pasted = 'Unit=Scouts\t4\t20\n'.repeat(5000);
    await pressKeys(tab.page, ['Control+End']);
    await paste(tab.page, pasted);
    await undoIn(2);
    assert.equal(await army(2), opened[1], 'a large paste taken back');
    await undoPresses(tab.page, 'Control+Shift+KeyZ', 1);
    assert.equal(await army(2), `${opened[1]}${pasted}`, 'and done again');
    await undoIn(2);

    // A file of mixed line ends loaded, taken back: the army's own view
    // and its bytes come back with its text.
    const mixed = bytes('[MERCANARIES]\r\nName=Loaded\nGold=1\r\n');
    await dropFiles(tab, 'body', [{ name: 'army3-3.txt', content: mixed }]);
    assert.equal(await army(3), shownText(asText(mixed)));
    await undoIn(3);
    assert.equal(await army(3), opened[2], 'a file loaded');
    assert.match(await tab.page.$eval('#army-3-status', (line) => line.textContent), /every line ends in CR LF\.$/);

    await placeCaret(tab.page, 1, 'End');
    await tab.page.keyboard.type('Gold=9');
    // The document's undo, pressed outside the armies, takes back nothing of them.
    await tab.page.focus('#savenumber');
    await undoPresses(tab.page, 'Control+KeyZ', 1);
    assert.equal(await army(1), `${opened[0]}Gold=9`, 'undo outside the armies');
    tab.answerDialogs(true);
    await tab.page.click('#army-1-revert');
    assert.equal(await army(1), opened[0]);
    await undoIn(1);
    assert.equal(await army(1), `${opened[0]}Gold=9`, 'a revert taken back');
    await undoIn(1, 3);
    assert.deepEqual(await editorTexts(tab.page), opened, 'no further than the army as opened');
    await settle(tab.page);
    const built = await assertBuildsAsNative(tab, 'savegame.3', sampleSave, {}, 'every army as opened');
    assert.deepEqual(built, sampleSave);
    await tab.finish();
  });
});

describe('keys in an army of mixed line ends', () => {
  // The first line of army 1 ends in CR LF, the second in LF alone.
  const army = '[MERCANARIES]\r\nName=Mixed\nGold=5\r\n';
  const save = arrangedSave(head('Mixed keys', 1), [bytes(army), ...dosArmies(3)], 'TAIL');
  // `before`, where given, is pressed first, with pauses: a caret that
  // stood before the mark, as a click leaves it, must not count.
  const cases = [
    { keys: ['Control+Home', 'End', 'Backspace'], army: '[MERCANARIES\r\nName=Mixed\nGold=5\r\n' },
    { before: ['Control+Home', 'End'], keys: ['Control+Home', 'End', 'Backspace'], army: '[MERCANARIES\r\nName=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'End', 'X'], army: '[MERCANARIES]X\r\nName=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'End', 'ArrowRight', 'X'], army: '[MERCANARIES]\r\nXName=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'ArrowDown', 'ArrowLeft', 'X'], army: '[MERCANARIES]X\r\nName=Mixed\nGold=5\r\n' },
    // A caret beside a line end deletes the CR LF whole.
    { keys: ['Control+Home', 'End', 'Delete'], army: '[MERCANARIES]Name=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'ArrowDown', 'Backspace'], army: '[MERCANARIES]Name=Mixed\nGold=5\r\n' },
    // So does a deletion by a word, whose end the text area alone knows.
    { keys: ['Control+Home', 'ArrowDown', 'Control+Backspace'], army: '[MERCANARIES]Name=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'End', 'Control+Delete'], army: '[MERCANARIES]Name=Mixed\nGold=5\r\n' },
    // A selection is what is selected: the mark alone is the CR.
    { keys: ['Control+Home', 'End', 'Shift+ArrowRight', 'Backspace'], army: '[MERCANARIES]\nName=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'End', 'Shift+ArrowRight', 'Shift+ArrowRight', 'Delete'], army: '[MERCANARIES]Name=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'End', 'Shift+ArrowRight', 'Y'], army: '[MERCANARIES]Y\nName=Mixed\nGold=5\r\n' },
    { keys: ['Control+Home', 'Shift+End', 'Z'], army: 'Z\r\nName=Mixed\nGold=5\r\n' },
  ];
  test('change the same bytes with and without pauses between them', async () => {
    for (const together of [false, true]) {
      const tab = await openPage();
      await openSave(tab, 'savegame.4', save);
      tab.answerDialogs(true);
      for (const { before = [], keys, army: expected } of cases) {
        const what = `${[...before, ...keys].join(', ')}${together ? ', at once' : ''}`;
        await tab.page.focus('#army-1');
        await pressKeys(tab.page, before);
        await pressKeys(tab.page, keys, { together });
        assert.equal((await editorTexts(tab.page))[0], expected.replace(/\r/g, '\u21B5'), what);
        await tab.page.click('#army-1-revert');
      }
      await tab.finish();
    }
  });
});

// The lines of the last run under Messages, reports and warnings apart.
async function messageLines(page) {
  return page.$$eval('#messages span', (lines) => ({
    reports: lines.filter((line) => line.className === '').map((line) => line.textContent),
    warnings: lines.filter((line) => line.className !== '').map((line) => line.textContent),
  }));
}

// The lines of a native run, reports and warnings apart.
function nativeLines(run) {
  const lines = (output) => output.split('\n').filter((line) => line !== '');
  return { reports: lines(run.stdout), warnings: lines(run.stderr) };
}

describe("the player's loop", () => {
  // Open, edit, build, copy savegame.x over the save, open it again with
  // the files of the ZIP, edit again and build: in the page as with the
  // native tool. A ZIP from before the build holds files older than the
  // save built, and rightly warns.
  const cases = [
    { what: 'the ZIP after the build', warns: false },
    { what: 'the ZIP after the build and a reload', reload: true, warns: false },
    { what: 'a ZIP from before the build', zipFirst: true, warns: true },
  ];
  test('gives the lines the native loop gives', async () => {
    const firstEdit = 'Gold=250';
    const secondEdit = 'Gold=300';
    for (const { what, zipFirst = false, reload = false, warns } of cases) {
      let files = runNative(['extract', '5'], { 'savegame.5': sampleSave }).files;
      files['army5-1.txt'] = bytes(files['army5-1.txt'], `${firstEdit}\r\n`);
      const zipped = zipFirst ? armyFiles(files) : null;
      const built = runNative(['build', '5'], files);
      files = { ...built.files, ...zipped, 'savegame.5': built.files['savegame.x'] };
      delete files['savegame.x'];
      const copied = armyFiles(files);
      files['army5-1.txt'] = bytes(files['army5-1.txt'], `${secondEdit}\r\n`);
      const again = runNative(['build', '5'], files);
      assert.equal(again.stderr.includes('Warning:'), warns, `${what}: the native loop`);

      const tab = await openPage();
      await openSave(tab, 'savegame.5', sampleSave);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type(firstEdit);
      await tab.page.keyboard.press('Enter');
      const downloadZip = async () => {
        await press(tab, 'extract');
        return unpack(await waitForDownload(tab, 'savegame.5-armies.zip'));
      };
      const zip = zipFirst ? await downloadZip() : null;
      await press(tab, 'build');
      const save = await waitForDownload(tab, 'savegame.x');
      assert.deepEqual(save, built.files['savegame.x'], what);
      if (reload) {
        await tab.page.reload();
        await tab.page.waitForSelector('body[data-ready]');
      }
      const files5 = zip ?? (await downloadZip());
      assert.deepEqual(files5, copied, `${what}: the ZIP holds what the native tool leaves`);

      rmSync(join(tab.downloads, 'savegame.x'));
      tab.completed.delete('savegame.x');
      await dropFiles(tab, 'body', [{ name: 'savegame.5', content: save }, ...Object.entries(files5).map(([name, content]) => ({ name, content }))]);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type(secondEdit);
      await tab.page.keyboard.press('Enter');
      await settle(tab.page);
      assert.equal((await notesOf(tab.page))[0] !== '', warns, `${what}: a warning beside army 1 before the build`);
      await press(tab, 'build');
      assert.deepEqual(await waitForDownload(tab, 'savegame.x'), again.files['savegame.x'], what);
      assert.deepEqual(await messageLines(tab.page), nativeLines(again), what);
      await tab.finish();
    }
  });
});

describe('repairs in one click', () => {
  // Army 1 holds code page 437's ä (84) on its second line and the signs
  // ├ñ (C3 A4), which look like UTF-8, on its third.
  const army = '[MERCANARIES]\r\nName=M\x84nner\r\nMotto=\xC3\xA4\r\nGold=5\r\n';
  const save = arrangedSave(head('Repairs', 1), [bytes(army), ...dosArmies(3)], 'TAIL');
  const utf8 = (shown) => Buffer.from(shown, 'utf8').toString('latin1');
  const cases = [
    {
      // An editor opened it as UTF-8: the lone 84 became U+FFFD, and ├ñ,
      // read as ä, stayed C3 A4; then a line was added.
      from: 'UTF-8',
      file: `[MERCANARIES]\r\nName=M${utf8('\uFFFD')}nner\r\nMotto=\xC3\xA4\r\nGold=5\r\nUnit=J${utf8('ä')}ger ${utf8('€')}\r\n`,
      repaired: `[MERCANARIES]\r\nName=M${utf8('\uFFFD')}nner\r\nMotto=\xC3\xA4\r\nGold=5\r\nUnit=J\x84ger ${utf8('€')}\r\n`,
      lines: [
        /^Converted 1 line of army 1 from UTF-8 into code page 437\.$/,
        /^Army 1, line 2: \u201C\uFFFD\u201D \(U\+FFFD\) stands where the editor that saved the file lost a letter it could not read: type that letter again\.$/,
        /^Army 1, line 5: \u201C\u20AC\u201D \(U\+20AC\) is not a character of code page 437, so it stays as the file had it: change it before building\.$/,
      ],
    },
    {
      // Notepad kept the 84 it read as „, and wrote ä as E4 and € as 80 on
      // the line added.
      from: "Windows' ANSI code page",
      file: `${army}Unit=J\xE4ger 5\x80\r\n`,
      repaired: `${army}Unit=J\x84ger 5\x80\r\n`,
      lines: [/^Converted 1 line of army 1 from Windows' ANSI code page into code page 437\.$/, /^Army 1, line 5: \u201C\u20AC\u201D \(U\+20AC\) is not a character/],
    },
  ];
  test('convert the changed lines of a file loaded, as one undo step, and the warning goes', async () => {
    for (const { from, file, repaired, lines } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', save);
      await dropFiles(tab, 'body', [{ name: 'army3-1.txt', content: bytes(file) }]);
      const loaded = (await editorTexts(tab.page))[0];
      const button = await tab.page.$('#army-1-notes li.warning button');
      assert.equal(await button?.evaluate((shown) => shown.textContent), `Convert the changed lines from ${from}`, from);
      await button.click();
      await settle(tab.page);
      const shown = await shownState(tab.page);
      assert.equal(shown.notes[0], '', `${from}: the warning is gone`);
      const said = (await messageLines(tab.page)).reports.concat((await messageLines(tab.page)).warnings);
      assert.equal(said.length, lines.length, said.join('\n'));
      lines.forEach((line, at) => assert.match(said[at], line, from));
      assert.match(shown.outcome, new RegExp(`^Converted 1 line .* \\(and ${lines.length - 1} more lines? under Messages\\)$`), from);
      const converted = (await editorTexts(tab.page))[0];
      await tab.page.focus('#army-1');
      await undoPresses(tab.page, 'Control+KeyZ', 1);
      assert.equal((await editorTexts(tab.page))[0], loaded, `${from}: undone in one step`);
      await undoPresses(tab.page, 'Control+Shift+KeyZ', 1);
      assert.equal((await editorTexts(tab.page))[0], converted, `${from}: done again`);
      await assertBuildsAsNative(tab, 'savegame.3', save, { 'army3-1.txt': bytes(repaired) }, from);
      await tab.finish();
    }
  });
});

describe('the page, start to reload', () => {
  test('opens a savefile chosen before the page has started', async () => {
    const tab = await openPage(undefined, {
      beforeStart: async (page) => (await page.$('#savefile')).uploadFile(fileIn('savegame.3', sampleSave)),
    });
    await tab.page.waitForFunction(() => Number(document.body.dataset.done || 0) > 0);
    await settle(tab.page);
    const state = await shownState(tab.page);
    assert.match(state.outcome, /^Opened savegame\.3: 4 armies/);
    assert.equal((await editorTexts(tab.page))[0], shownText(asText(sampleArmies['army3-1.txt'])));
    assert.equal(await tab.page.$eval('#savefile', (input) => input.value), '', 'the chooser is empty after reading');
    await tab.finish();
  });

  test('brings a save opened without edits back after a reload, with the note of its last build', async () => {
    const large = arrangedSave(head('Large', 2), dosArmies(), new Uint8Array(3 << 20).fill(0x41));
    for (const { what, name, content, keptWhole } of [
      { what: 'a small save', name: 'savegame.3', content: sampleSave, keptWhole: true },
      { what: 'a save too large to keep', name: 'savegame.9', content: large, keptWhole: false },
    ]) {
      const tab = await openPage();
      await openSave(tab, name, content);
      const opened = await editorTexts(tab.page);
      await press(tab, 'build');
      await waitForDownload(tab, 'savegame.x');
      await tab.page.reload();
      await tab.page.waitForSelector('body[data-ready]');
      const offer = () => tab.page.evaluate(() => ({
        text: document.getElementById('restore').hidden ? null : document.getElementById('restore-text').textContent,
        buttons: ['restore-button', 'restore-forget'].filter((id) => !document.getElementById(id).hidden),
        outcome: document.getElementById('outcome').textContent,
      }));
      if (!keptWhole) {
        const before = await offer();
        assert.deepEqual(before, { text: `This tab had ${name} open before it was reloaded: open ${name} again to go on.`, buttons: [], outcome: '' }, what);
        await openSave(tab, name, content);
      }
      await settle(tab.page);
      assert.deepEqual(await editorTexts(tab.page), opened, what);
      assert.equal((await offer()).text, null, `${what}: nothing left to offer`);
      await press(tab, 'extract');
      const zip = unpack(await waitForDownload(tab, `${name}-armies.zip`));
      const number = name.slice('savegame.'.length);
      const native = runNative(['build', number], runNative(['extract', number], { [name]: content }).files);
      assert.deepEqual(zip[`army${number}-origin.txt`], native.files[`army${number}-origin.txt`], `${what}: the note of the build`);
      await tab.finish();
    }
  });
});

describe('what stands beside the armies', () => {
  test('offers no ZIP while an army holds a character it cannot write, and marks that line under Changes', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 2, 'Home');
    await pressKeys(tab.page, ['ArrowDown', 'End']);
    await tab.page.keyboard.type('\u20AC');
    await settle(tab.page);
    const state = await shownState(tab.page);
    assert.ok(!state.extractOffered && !state.buildOffered);
    assert.equal(state.buildReason, 'Army 2 cannot be written as it stands, so neither a build nor the ZIP is offered: see beside it.');
    await tab.done(() => tab.page.click('#army-2-changes summary'));
    const diff = () => tab.page.$$eval('#army-2-diff > span', (lines) => lines.map((line) => [line.className, line.textContent]));
    assert.deepEqual(await diff(), [
      ['header', '--- savegame.3 army 2'],
      ['header', '+++ army3-2.txt'],
      ['hunk', '@@ -1,4 +1,4 @@'],
      ['', ' [MERCANARIES]'],
      ['removed', '-Name=Black Avengers'],
      ['added unwritable', '+Name=Black Avengers\u20AC \u2190 a character the army cannot hold'],
      ['', ' Leader=Hedda'],
      ['', ' Unit=Knights\t6\t95'],
    ]);
    await tab.page.focus('#army-2');
    await tab.page.keyboard.press('Backspace');
    await settle(tab.page);
    assert.ok((await shownState(tab.page)).extractOffered, 'the ZIP offered again');
    assert.deepEqual(await diff(), [['', 'No changes: this is the army as the save holds it.']]);
    await tab.finish();
  });

  test('shows no Changes under empty editors, wraps a refusal under Changes at 420 px, and names each part of the map once', async () => {
    const tab = await openPage();
    const disclosed = () => tab.page.$$eval('details.changes', (shown) => shown.map((details) => !details.hidden));
    assert.deepEqual(await disclosed(), [false, false, false, false], 'before a save is open');
    await tab.page.setViewport({ width: 420, height: 900 });
    await openSave(tab, 'savegame.3', sampleSave);
    assert.deepEqual(await disclosed(), [true, true, true, true]);
    const parts = await tab.page.$$eval('#map-picture [tabindex]', (found) =>
      found.map((part) => ({ named: part.getAttribute('aria-label') !== '', described: part.querySelector('title, desc') !== null })),
    );
    assert.ok(parts.length > 0 && parts.every((part) => part.named && !part.described), JSON.stringify(parts));
    await placeCaret(tab.page, 2, 'End');
    await tab.page.keyboard.sendCharacter('A'.repeat(70000));
    await settle(tab.page);
    await tab.done(() => tab.page.click('#army-2-changes summary'));
    const refusal = await tab.page.$eval('#army-2-diff', (view) => ({
      text: view.textContent,
      overflows: view.scrollWidth > view.clientWidth,
    }));
    assert.equal(refusal.text, 'The changes show once the army can be written: see beside it.');
    assert.ok(!refusal.overflows, 'the refusal wraps');
    await tab.finish();
  });
});
