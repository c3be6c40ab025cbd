// The page in Debian's chromium, opened from the disk and used as a player
// uses it: open a save, edit, load army files, build and extract; what it
// downloads is compared with what the native program makes of the same
// files, and the page may ask for nothing beyond file:, data: and blob:.
//
// VORTRANE_PAGE names index.html, VORTRANE_NATIVE the native program and
// CHROMIUM the browser; VORTRANE_SCREENSHOT, where set, receives a picture
// of the page after the first build.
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

// What an editor shows for an ASCII army text.
function shownText(ascii) {
  return ascii.replace(/\t/g, '\u21E5').replace(/\r/g, '\u21B5');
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
async function openPage(url = pathToFileURL(pagePath).href) {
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
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const asked = new URL(request.url());
    if (kAllowedSchemes.has(asked.protocol) || asked.origin === new URL(url).origin) {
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
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  return {
    page,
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

// Moves the focus with Tab alone, as a player without a mouse does.
async function tabTo(page, id) {
  for (let presses = 0; presses < 40; ++presses) {
    if ((await page.evaluate(() => document.activeElement?.id)) === id) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`#${id} cannot be reached with Tab`);
}

async function press(tab, id) {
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
}

function asText(content) {
  return Buffer.from(content).toString('latin1');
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
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');

    const edited = bytes(sampleArmies['army3-1.txt'], 'Gold=250\r\n');
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-1.txt': edited };
    const native = runNative(['build', '3'], files);
    assert.equal(native.exitCode, 0);
    assert.deepEqual(built, native.files['savegame.x']);
    assert.ok((await messages(tab.page)).includes(native.stdout.split('\n')[0]));
    if (process.env.VORTRANE_SCREENSHOT) {
      await tab.page.screenshot({ path: process.env.VORTRANE_SCREENSHOT, fullPage: true });
    }
    await tab.finish();
  });

  test('opens a savefile dropped onto the page', async () => {
    const tab = await openPage();
    await tab.done(() =>
      tab.page.evaluate((base64) => {
        const content = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const dropped = new DataTransfer();
        dropped.items.add(new File([content], 'SAVEGAME.3'));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
      }, Buffer.from(sampleSave).toString('base64')),
    );
    assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
    assert.equal((await editorTexts(tab.page))[1], shownText(asText(sampleArmies['army3-2.txt'])));
    await tab.finish();
  });

  test('gives pasted text the line ends and tabs of the army', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 3, 'End');
    await tab.page.evaluate(() => {
      const pasted = new DataTransfer();
      pasted.setData('text/plain', 'Unit=Scouts\t4\t20\nItem=Horn\r\nLeader=Ys\u21B5\nGold=5\r');
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: pasted, bubbles: true, cancelable: true }));
    });
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const third = bytes(sampleArmies['army3-3.txt'], 'Unit=Scouts\t4\t20\r\nItem=Horn\r\nLeader=Ys\r\nGold=5\r\n');
    const files = { ...sampleArmies, 'savegame.3': sampleSave, 'army3-3.txt': third };
    assert.deepEqual(built, runNative(['build', '3'], files).files['savegame.x']);
    await tab.finish();
  });

  test('keeps every byte of an army through its editor', async () => {
    const everyByte = Uint8Array.from({ length: 256 }, (_, byte) => byte);
    const armies = dosArmies();
    armies[2] = bytes(armies[2], everyByte, '\r\r\n\n\r', everyByte.slice().reverse());
    const save = arrangedSave(head('Every byte', 256), armies, 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.6', save);
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');
    const native = runNative(['build', '6'], { ...armyFiles(runNative(['extract', '6'], { 'savegame.6': save }).files), 'savegame.6': save });
    assert.deepEqual(built, native.files['savegame.x']);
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
    // Far above the tenth of a second it takes here: a bound for a page
    // that has stopped answering, not a benchmark.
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

  test("shows each warning beside its army, and still builds", async () => {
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
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');

    const files = {
      ...sampleArmies,
      'savegame.3': sampleSave,
      'army3-1.txt': expanded,
      'army3-2.txt': unixLines,
      'army3-3.txt': ansi,
    };
    const native = runNative(['build', '3'], files);
    assert.deepEqual(built, native.files['savegame.x']);
    const warnings = native.stderr.trim().split('\n');
    const notes = await tab.page.evaluate(() =>
      [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}-notes`).textContent),
    );
    assert.deepEqual(
      notes,
      [1, 2, 3, 4].map((n) => warnings.filter((line) => line.includes(`army3-${n}.txt`)).join('')),
    );
    assert.ok(notes.slice(0, 3).every((note) => note !== ''), 'a warning for each of the edited armies');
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
      const refused = await tab.page.$eval('#build', (button) => button.disabled);
      assert.equal(refused, number === '5x', `build offered for ${number}`);
    }
    assert.equal(await tab.page.$eval('#army-4-file', (label) => label.textContent), 'army5-4.txt');
    await press(tab, 'build');
    const built = await waitForDownload(tab, 'savegame.x');

    const files = { 'savegame.5': sampleSave, 'army5-4.txt': bytes(sampleArmies['army3-4.txt'], 'Leader=Ada\r\n') };
    for (const number of [1, 2, 3]) files[`army5-${number}.txt`] = sampleArmies[`army3-${number}.txt`];
    assert.deepEqual(built, runNative(['build', '5'], files).files['savegame.x']);
    await tab.finish();
  });

  test('downloads the army files of the save in one ZIP archive', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await press(tab, 'extract');
    const archive = await waitForDownload(tab, 'savegame.3-armies.zip');
    const unpacked = scratchDir();
    writeFileSync(join(unpacked, 'armies.zip'), archive);
    const unzip = spawnSync('python3', ['-m', 'zipfile', '-e', 'armies.zip', 'out'], { cwd: unpacked });
    assert.equal(unzip.status, 0, unzip.stderr.toString());
    assert.deepEqual(regularFilesIn(join(unpacked, 'out')), sampleArmies);
    await tab.finish();
  });

  test('shows the refusal of a save of three armies and downloads nothing', async () => {
    const three = arrangedSave(head('Three of four', 10), dosArmies(3), 'TAIL');
    const tab = await openPage();
    await openSave(tab, 'savegame.7', three);
    assert.equal(await tab.page.$eval('#army-4', (box) => box.disabled), true);
    await press(tab, 'build');
    const extracted = runNative(['extract', '7'], { 'savegame.7': three }).files;
    const native = runNative(['build', '7'], extracted);
    assert.deepEqual(Object.keys(armyFiles(extracted)).sort(), ['army7-1.txt', 'army7-2.txt', 'army7-3.txt', 'army7-origin.txt']);
    assert.notEqual(native.exitCode, 0);
    const refusal = native.stderr.trim().split('\n').pop();
    assert.ok((await messages(tab.page)).includes(refusal), refusal);
    await assertNothingDownloaded(tab.downloads);
    await tab.finish();
  });

  test('refuses a character outside code page 437, naming the army and the line', async () => {
    const tab = await openPage();
    await openSave(tab, 'savegame.3', sampleSave);
    await placeCaret(tab.page, 2, 'Home');
    await tab.page.keyboard.press('ArrowDown');
    await tab.page.keyboard.type('\u20AC');
    await press(tab, 'build');
    assert.match(await messages(tab.page), /Army 2, line 2: .*\u20AC/);
    await assertNothingDownloaded(tab.downloads);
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
}

async function shownState(page) {
  return page.evaluate(() => ({
    catalogueHidden: document.getElementById('catalogue').hidden,
    catalogueName: document.getElementById('catalogue-name').textContent,
    mission: document.getElementById('catalogue-mission').textContent.trim(),
    extractOffered: !document.getElementById('extract').disabled,
    buildOffered: !document.getElementById('build').disabled,
    statuses: [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}-status`).textContent),
    notes: [1, 2, 3, 4].map((n) => document.getElementById(`army-${n}-notes`).textContent),
    messages: document.getElementById('messages').textContent,
  }));
}

// The sample's army 1 with `to` in place of its first two lines' start.
function sampleArmy1(to) {
  return bytes(asText(sampleArmies['army3-1.txt']).replace('[MERCANARIES]\r\nName=', to));
}

describe('the page, as a new player tries it', () => {
  test('takes a dropped army file into its editor and keeps the save and its edits', async () => {
    const second = bytes('[MERCANARIES]\r\nName=Dropped\r\n');
    const fourth = bytes('[MERCANARIES]\r\nName=Dropped too\r\n');
    const cases = [
      { target: 'body', name: 'army3-2.txt', number: 2, content: second },
      { target: '#army-1', name: 'ARMY3-4.TXT', number: 4, content: fourth },
    ];
    for (const { target, name, number, content } of cases) {
      const tab = await openPage();
      await openSave(tab, 'savegame.3', sampleSave);
      await placeCaret(tab.page, 1, 'End');
      await tab.page.keyboard.type('Gold=7');
      const edited = (await editorTexts(tab.page))[0];
      await dropFiles(tab, target, [{ name, content }]);
      const shown = await editorTexts(tab.page);
      assert.equal(shown[number - 1], shownText(asText(content)), `${name} onto ${target}`);
      assert.equal(shown[0], edited, `the edit of army 1 after dropping ${name} onto ${target}`);
      const state = await shownState(tab.page);
      assert.equal(state.catalogueName, 'savegame.3');
      assert.equal(await tab.page.$eval('#savenumber', (input) => input.value), '3');
      await tab.finish();
    }
  });

  test('asks before a new save, dropped or chosen, replaces edited armies', async () => {
    const other = arrangedSave(head('Another campaign', 5), dosArmies(), 'TAIL');
    for (const how of ['drop', 'choose']) {
      for (const accept of [false, true]) {
        const tab = await openPage();
        await openSave(tab, 'savegame.3', sampleSave);
        await placeCaret(tab.page, 2, 'End');
        await tab.page.keyboard.type('Gold=8');
        const edited = await editorTexts(tab.page);
        tab.answerDialogs(accept);
        if (how === 'drop') await dropFiles(tab, '#army-2', [{ name: 'savegame.5', content: other }]);
        else await openSave(tab, 'savegame.5', other);
        assert.equal(tab.dialogs.length, 1, `${how}, ${accept}: one question`);
        const state = await shownState(tab.page);
        assert.equal(state.mission, accept ? 'Another campaign' : 'The Ford at Harrowmere', `${how}, ${accept}`);
        if (!accept) assert.deepEqual(await editorTexts(tab.page), edited, `${how}: the edits stay`);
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

  test('gives Enter and Shift+Enter one line end of the army, wherever the caret stands by the marks', async () => {
    const lfSave = arrangedSave(head('Plain lines', 1), [1, 2, 3, 4].map((n) => armyData(`]\nName=Unix ${n}\n`)), 'TAIL');
    const cases = [
      { what: 'after the CR mark', keys: ['End'], enter: 'Enter', army: sampleArmy1('[MERCANARIES]\r\nGold=1\r\nName=') },
      { what: 'before the CR mark', keys: ['End', 'ArrowLeft'], enter: 'Enter', army: sampleArmy1('[MERCANARIES]\r\nGold=1\r\nName=') },
      { what: 'Shift, after the CR mark', keys: ['End'], enter: 'Shift+Enter', army: sampleArmy1('[MERCANARIES]\r\nGold=1\r\nName=') },
      { what: 'Shift, before the CR mark', keys: ['End', 'ArrowLeft'], enter: 'Shift+Enter', army: sampleArmy1('[MERCANARIES]\r\nGold=1\r\nName=') },
      { what: 'at a line start', keys: ['ArrowDown'], enter: 'Enter', army: sampleArmy1('[MERCANARIES]\r\n\r\nGold=1Name=') },
      { what: 'in an LF army', keys: ['End'], enter: 'Shift+Enter', lf: true, army: bytes('[MERCA]\nGold=1\nName=Unix 1\n') },
    ];
    for (const { what, keys, enter, lf, army } of cases) {
      const tab = await openPage();
      const [name, content] = lf ? ['savegame.4', lfSave] : ['savegame.3', sampleSave];
      await openSave(tab, name, content);
      await placeCaret(tab.page, 1, 'Home');
      for (const key of keys) await tab.page.keyboard.press(key);
      if (enter === 'Shift+Enter') await tab.page.keyboard.down('Shift');
      await tab.page.keyboard.press('Enter');
      await tab.page.keyboard.up('Shift');
      await tab.page.keyboard.type('Gold=1');
      await press(tab, 'build');
      const built = await waitForDownload(tab, 'savegame.x').catch(async (error) => {
        throw new Error(`${what}: ${error.message}: ${await messages(tab.page)}`);
      });
      const number = name.slice('savegame.'.length);
      const files = { ...armyFiles(runNative(['extract', number], { [name]: content }).files), [name]: content };
      files[`army${number}-1.txt`] = army;
      const native = runNative(['build', number], files);
      assert.equal(native.exitCode, 0, what);
      assert.deepEqual(built, native.files['savegame.x'], what);
      await tab.finish();
    }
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
    const cases = [
      { name: 'savegame.3', typed: '3 ', opens: true },
      { name: 'savegame.3', typed: '\t3', opens: true },
      { name: 'savegame.x', refusal: /The name savegame\.x gives no save number/ },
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
        assert.equal(state.catalogueName, 'savegame.3', what);
        assert.equal((await editorTexts(tab.page))[2], shownText(asText(sampleArmies['army3-3.txt'])), what);
        assert.ok(state.buildOffered && state.extractOffered, what);
      } else {
        assert.match(state.messages, refusal, what);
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
    const titles = await tab.page.$$eval('#map-picture title', (tips) => tips.map((tip) => tip.textContent));
    assert.ok(titles.length > 0 && titles.every((title) => !title.includes('between the records')), titles.join('; '));
    await tab.finish();
  });

  test('counts a single byte in the singular', async () => {
    const tab = await openPage();
    // The pad byte before army 2 is a part of one byte.
    await openSave(tab, 'savegame.5', arrangedSave(head('Pads', 3), dosArmies(), 'TAIL'));
    const titles = await tab.page.$$eval('#map-picture title', (tips) => tips.map((tip) => tip.textContent));
    assert.ok(titles.some((title) => title.endsWith(', 1 byte')), titles.join('; '));
    assert.ok(titles.every((title) => !/\b1 bytes/.test(title)), titles.join('; '));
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
        spoil: (page) =>
          page.evaluate(() => {
            const pasted = new DataTransfer();
            pasted.setData('text/plain', 'A'.repeat(70000));
            document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: pasted, bubbles: true, cancelable: true }));
          }),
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
      const notes = async () =>
        tab.page.$$eval('#army-2-notes li', (items) =>
          items.map((item) => ({ text: item.textContent, refusal: item.classList.contains('refusal'), live: item.closest('[aria-live]') !== null })),
        );
      const before = await notes();
      assert.equal(before.length, 1, what);
      assert.match(before[0].text, note, what);
      assert.ok(before[0].refusal && before[0].live, `${what}: a refusal, announced`);
      await press(tab, 'build');
      assert.match((await notes())[0].text, note, `${what}, after the build`);
      await assertNothingDownloaded(tab.downloads);
      await placeCaret(tab.page, 2, 'Home');
      await tab.page.keyboard.press('ArrowDown');
      await tab.page.keyboard.press('ArrowRight');
      await mend(tab.page);
      assert.deepEqual(await notes(), [], `${what}, once mended`);
      await tab.finish();
    }
  });
});

describe('the page on a narrow screen', () => {
  test('keeps the catalogue, the save number and the tag marks readable at 420 px', async () => {
    const tab = await openPage();
    await tab.page.setViewport({ width: 420, height: 900 });
    await openSave(tab, 'savegame.3', sampleSave);
    const layout = await tab.page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect();
      const middle = (element) => (box(element).top + box(element).bottom) / 2;
      const sameLine = (a, b) => middle(a) > box(b).top && middle(a) < box(b).bottom;
      const label = (id) => document.querySelector(`label[for=${id}]`);
      const marks = Array.from(document.querySelectorAll('#map-picture path'), (mark) => box(mark).height);
      return {
        pageWidth: document.documentElement.scrollWidth,
        moneyRight: box(document.getElementById('catalogue-money')).right,
        labelsBesideBoxes: ['savefile', 'savenumber'].filter((id) => sameLine(label(id), document.getElementById(id))),
        smallestMark: Math.min(...marks),
      };
    });
    assert.ok(layout.pageWidth <= 420, `the page is ${layout.pageWidth} px wide`);
    assert.ok(layout.moneyRight <= 420, `the money ends at ${layout.moneyRight} px`);
    assert.deepEqual(layout.labelsBesideBoxes, ['savefile', 'savenumber']);
    // A mark should be at least as high as a line of small print.
    assert.ok(layout.smallestMark >= 10, `a tag mark ${layout.smallestMark} px high`);
    await tab.finish();
  });
});
