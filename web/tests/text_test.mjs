// The byte model of the editors (text.js): every army's bytes come back
// from its editor unchanged, a line break is written as the army's own
// line end however it arrives, and a character that would put a byte the
// player did not mean into the army is named.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import '../text.js';

const { text } = globalThis.vortranePage;

// A table of 256 distinct glyphs in the console's manner: ASCII as
// itself, the zero byte as a blank (as the console shows it), the control
// bytes and the upper half as letters of their own.
const glyphs = Array.from({ length: 256 }, (_, byte) =>
  byte === 0 ? ' ' : byte >= 0x20 && byte < 0x7f ? String.fromCharCode(byte) : String.fromCharCode(0x2500 + byte),
);
const codec = text.makeCodec(glyphs);
const glyph = (byte) => glyphs[byte];
const latin1 = (bytes) => Buffer.from(bytes).toString('latin1');
const bytesOf = (content) => new Uint8Array(Buffer.from(content, 'latin1'));

function view(army, fallback = '\r\n') {
  return text.makeView(codec, bytesOf(army), fallback);
}

function written(army, edited, fallback) {
  const encoded = view(army, fallback).encode(edited);
  return encoded.bytes === null ? encoded.problems : latin1(encoded.bytes);
}

describe('an army through its editor', () => {
  test('comes back byte for byte, whatever it holds', () => {
    const everyByte = latin1(Uint8Array.from({ length: 256 }, (_, byte) => byte));
    const armies = [
      '[MERCA]\r\nName\tLegion\r\n',
      '[MERCA]\nName\tLegion\n',
      '[MERCA]',
      '[MERCA]\r\nA\nB\r\n',
      '[MERCA]\rA\r\n',
      `[MERCA]${everyByte}\r\r\n\n\r${[...everyByte].reverse().join('')}`,
      '\r',
      '\r\n\r',
    ];
    for (const army of armies) {
      const shown = view(army);
      assert.equal(written(army, shown.text), army, JSON.stringify(army.slice(0, 20)));
    }
  });

  test('shows plain lines where the line ends agree, and marks only where they do not', () => {
    const cases = [
      { army: 'A\r\nB\r\n', shown: 'A\nB\n', marked: false },
      { army: 'A\nB\n', shown: 'A\nB\n', marked: false },
      { army: 'A\r\nB\n', shown: 'A\u21B5\nB\n', marked: true },
      { army: 'A\rB\r\n', shown: 'A\u21B5B\u21B5\n', marked: true },
      { army: 'A\tB\0', shown: 'A\tB\u2205', marked: false },
    ];
    for (const { army, shown, marked } of cases) {
      const made = view(army);
      assert.equal(made.text, shown, JSON.stringify(army));
      assert.equal(made.marked, marked, JSON.stringify(army));
    }
  });

  test("writes every line break as the army's line end, and its neighbours' where it has none", () => {
    const cases = [
      { army: 'A\r\n', edited: 'A\nB\n\n', fallback: '\n', written: 'A\r\nB\r\n\r\n' },
      { army: 'A\n', edited: 'A\nB\n', fallback: '\r\n', written: 'A\nB\n' },
      { army: 'A', edited: 'A\nB', fallback: '\n', written: 'A\nB' },
      { army: 'A', edited: 'A\nB', fallback: '\r\n', written: 'A\r\nB' },
      // With marks, the text says what each line end is.
      { army: 'A\r\nB\n', edited: 'A\u21B5\nB\nC\u21B5\n', written: 'A\r\nB\nC\r\n' },
    ];
    for (const { army, edited, fallback, written: expected } of cases) {
      assert.equal(written(army, edited, fallback), expected, JSON.stringify({ army, edited }));
    }
  });

  test('refuses a mark or a control glyph the army did not hold, naming each character once', () => {
    const plain = 'A\r\n';
    const cases = [
      // The return mark is no character of the table in an army of plain lines.
      { army: plain, edited: 'A\u21B5\n', problems: [['\u21B5', 1, undefined, 1]] },
      // The DOS end-of-file mark, the bell and the escape, typed as glyphs.
      {
        army: plain,
        edited: `A${glyph(0x1a)}\nB${glyph(0x07)}${glyph(0x1b)}${glyph(0x07)}`,
        problems: [[glyph(0x1a), 1, 0x1a, 1], [glyph(0x07), 2, 0x07, 2], [glyph(0x1b), 2, 0x1b, 1]],
      },
      // The glyphs of tab, LF and CR are never those bytes, held or not.
      { army: 'A\tB\r\n', edited: `${glyph(0x09)}${glyph(0x0d)}`, problems: [[glyph(0x09), 1, 0x09, 1], [glyph(0x0d), 1, 0x0d, 1]] },
      { army: plain, edited: 'A\u2205', problems: [['\u2205', 1, 0x00, 1]] },
      { army: plain, edited: '\u20AC\n\u20AC', problems: [['\u20AC', 1, undefined, 2]] },
    ];
    for (const { army, edited, problems } of cases) {
      const found = written(army, edited);
      assert.deepEqual(
        found.map(({ character, line, byte, count }) => [character, line, byte, count]),
        problems,
        JSON.stringify(edited),
      );
    }
    // A control byte the army holds may be typed again.
    assert.equal(written(`A\x1a\r\n`, `A${glyph(0x1a)}${glyph(0x1a)}\n`), 'A\x1a\x1a\r\n');
  });

  test('writes stand-in bytes for the characters it refuses where asked, and names the lines that hold them', () => {
    const standIn = Uint8Array.of(0x00, 0xff);
    const cases = [
      { edited: 'A\n\u20AC\nB\u20AC\u20AC\nC', written: 'A\r\n\x00\xFF\r\nB\x00\xFF\x00\xFF\r\nC', lines: [2, 3] },
      { edited: `A${glyph(0x1a)}\n\u{1F600}`, written: 'A\x00\xFF\r\n\x00\xFF', lines: [1, 2] },
      { edited: 'A\nB', written: 'A\r\nB', lines: [] },
    ];
    for (const { edited, written: expected, lines } of cases) {
      const encoded = view('A\r\n').encode(edited, standIn);
      assert.equal(latin1(encoded.bytes), expected, JSON.stringify(edited));
      assert.deepEqual(encoded.lines, lines, JSON.stringify(edited));
      assert.equal(view('A\r\n').encode(edited).bytes === null, lines.length > 0, `${JSON.stringify(edited)}: without stand-ins`);
    }
  });

  test('names every refused character in one line', () => {
    const found = view('A\r\n').encode(`\u20AC\n${glyph(0x1a)}\n\u20AC`).problems;
    assert.equal(
      text.describeProblems(2, found),
      `Army 2, line 1 and 1 more: \u201C\u20AC\u201D (U+20AC) is not a character of code page 437; ` +
        `line 2: \u201C${glyph(0x1a)}\u201D (U+251A) stands for the control byte 1A, which this army did not hold; change them before building.`,
    );
  });

  test('tells the line ends of bytes', () => {
    const cases = [['', 'none'], ['A', 'none'], ['A\r\n', 'crlf'], ['\n\n', 'lf'], ['A\r\nB\n', 'mixed'], ['A\r', 'mixed'], ['\r\r\n', 'mixed']];
    for (const [bytes, ends] of cases) assert.equal(text.lineEndsOf(bytesOf(bytes)), ends, JSON.stringify(bytes));
  });

  test('refuses a table that shows two bytes alike', () => {
    const twice = glyphs.slice();
    twice[0x41] = twice[0x42];
    assert.throws(() => text.makeCodec(twice), /two bytes the same glyph/);
  });
});

describe('edits in an army with marks', () => {
  // "A↵\nB\nC": the pair stands at 1 and 2.
  const shown = 'A\u21B5\nB\nC';

  test('keep the caret out of a CR LF, passing it where its key went right', () => {
    const cases = [
      { at: 2, right: true, snapped: 3, what: 'moving right' },
      { at: 2, right: false, snapped: 1, what: 'moving left, a click or End' },
      { at: 1, right: true, snapped: 1, what: 'before the mark' },
      { at: 4, right: false, snapped: 4, what: 'an LF alone' },
    ];
    for (const { at, right, snapped, what } of cases) assert.equal(text.snapCaret(shown, at, right), snapped, what);
  });

  test('take a CR LF whole or leave it whole', () => {
    const cases = [
      { range: [2, 2], guarded: [1, 1], what: 'text typed inside goes before it' },
      { range: [1, 2], guarded: [1, 3], what: 'deleting the mark takes the LF' },
      { range: [2, 3], guarded: [1, 3], what: 'deleting the LF takes the mark' },
      { range: [0, 2], guarded: [0, 3], what: 'a range ending inside' },
      { range: [3, 5], guarded: [3, 5], what: 'away from the pair' },
    ];
    for (const { range, guarded, what } of cases) assert.deepEqual(text.guardRange(shown, ...range), guarded, what);
  });

  test("give a line break the line end of the caret's line", () => {
    const cases = [
      { at: 0, lineEnd: '\u21B5\n' },
      { at: 3, lineEnd: '\n' },
      { at: 6, lineEnd: '\n', what: 'the last line takes the one before' },
    ];
    for (const { at, lineEnd } of cases) assert.equal(text.lineEndAt(shown, at, '\r\n'), lineEnd, String(at));
    assert.equal(text.lineEndAt('A', 1, '\r\n'), '\u21B5\n');
    assert.equal(text.withLineEnds('a\r\nb\rc\nd\u21B5\ne', '\u21B5\n'), 'a\u21B5\nb\u21B5\nc\u21B5\nd\u21B5\ne');
  });

  test('copy out as the bytes the marks stand for', () => {
    assert.equal(text.unmarked('A\u21B5\nB\tC\u21B5D'), 'A\r\nB\tC\rD');
  });
});

describe('a no-break space typed or pasted', () => {
  // Code page 437 holds the no-break space as FF.
  const cp437 = text.makeCodec(glyphs.map((shown, byte) => (byte === 0xff ? '\u00A0' : shown)));
  const cases = [
    { what: 'none', army: '[MERCA]\r\nName=A\r\n', edited: '[MERCA]\nName=A B\n', note: null },
    {
      what: 'one on line 2',
      army: '[MERCA]\r\nName=A\r\n',
      edited: '[MERCA]\nName=A\u00A0B\nGold=\u00A01\n',
      note: 'Army 3, line 2: a no-break space (byte FF) looks like a blank, but the game may not take it for one.',
    },
    { what: 'the army held one', army: '[MERCA]\r\nName=A\xFFB\r\n', edited: '[MERCA]\nName=A\u00A0B\nGold=\u00A01\n', note: null },
  ];
  test('is named beside its army where the army held none', () => {
    for (const { what, army, edited, note } of cases) {
      const made = text.makeView(cp437, bytesOf(army), '\r\n');
      assert.equal(text.noBreakSpaceNote(3, edited, made), note, what);
      assert.deepEqual(made.encode(edited).problems, [], `${what}: written all the same`);
    }
  });
});
