// Undo and redo, one army at a time, in the steps a player calls one.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  assertBuildsAsNative,
  asText,
  dropFiles,
  editorTexts,
  openPage,
  openSave,
  paste,
  placeCaret,
  pressKeys,
  sampleSave,
  settle,
  shownText,
  undoPresses,
} from './browser.mjs';
import { bytes } from './savefiles.mjs';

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
