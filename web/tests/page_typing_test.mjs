// Typing in the editors: each line end and control byte written as the
// army holds them, however the keys come, with pauses or all at once.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  assertBuildsAsNative,
  editorTexts,
  openPage,
  openSave,
  paste,
  placeCaret,
  pressKeys,
  sampleArmy,
  sampleSave,
  settle,
  shownState,
} from './browser.mjs';
import { armyData, arrangedSave, bytes, dosArmies, head } from './savefiles.mjs';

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
