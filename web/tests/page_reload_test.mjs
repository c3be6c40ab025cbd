// Reloads of the tab: the save and its edits brought back or offered, an
// army put back as extracted, the edits forgotten when told, and a save
// chosen before the page has started.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  asText,
  editorTexts,
  fileIn,
  openPage,
  openSave,
  placeCaret,
  press,
  sampleArmies,
  sampleSave,
  settle,
  shownState,
  shownText,
  undoPresses,
  unpack,
  waitForDownload,
} from './browser.mjs';
import { runNative } from './native.mjs';
import { arrangedSave, dosArmies, head } from './savefiles.mjs';

describe('edits kept over a reload', () => {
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
