// The byte model of an army's editor: how an army's bytes become the text
// an editor shows and how that text becomes bytes again, with no byte the
// player cannot see. An army whose line ends are all CR LF, or all LF, is
// shown as plain lines and every line break is written as its line end;
// only an army of mixed line ends, or with a lone CR, shows its CRs as a
// mark, and there the edit helpers keep each CR LF whole.
'use strict';

(function (page) {
  const kReturnMark = '\u21B5';
  // The console shows the zero byte as a blank; a blank would become 20.
  const kZeroMark = '\u2205';
  const kTab = 0x09;
  const kLineFeed = 0x0a;
  const kReturn = 0x0d;
  const kFirstPrintable = 0x20;
  const kCrLf = '\r\n';
  const kNoBreakSpace = '\u00A0';

  const isControl = (byte) => byte < kFirstPrintable;
  // Tab, LF and CR are typed as themselves, never as the glyph the console
  // shows for them.
  const typedAsItself = (byte) => byte === kTab || byte === kLineFeed || byte === kReturn;

  // The console's table, turned both ways. Every byte has a text of its
  // own, so that an unchanged text encodes back to the very same bytes.
  function makeCodec(glyphs) {
    const shown = glyphs.slice();
    shown[0x00] = kZeroMark;
    const byteOf = new Map(shown.map((text, byte) => [text, byte]));
    if (byteOf.size !== 256 || byteOf.has('\t') || byteOf.has('\n') || byteOf.has(kReturnMark)) {
      throw new Error('the console table gives two bytes the same glyph');
    }
    return { shown, byteOf };
  }

  // 'crlf' or 'lf' where every line end is one of those, 'none' without a
  // line end, and 'mixed' for both or a CR alone.
  function lineEndsOf(bytes) {
    let crlf = 0;
    let lf = 0;
    for (let i = 0; i < bytes.length; ++i) {
      if (bytes[i] === kReturn && bytes[i + 1] !== kLineFeed) return 'mixed';
      if (bytes[i] !== kLineFeed) continue;
      if (i > 0 && bytes[i - 1] === kReturn) ++crlf;
      else ++lf;
    }
    if (crlf > 0 && lf > 0) return 'mixed';
    return crlf > 0 ? 'crlf' : lf > 0 ? 'lf' : 'none';
  }

  // The view of one army, made from its bytes: `fallback` ('\r\n' or
  // '\n') is the line end of an army that has none. The control bytes the
  // army holds may be typed again; any other is refused, as the game
  // would read it as a command.
  function makeView(codec, bytes, fallback) {
    const ends = lineEndsOf(bytes);
    const marked = ends === 'mixed';
    const lineEnd = ends === 'crlf' ? kCrLf : ends === 'lf' ? '\n' : fallback;
    const held = new Set();
    for (const byte of bytes) if (isControl(byte)) held.add(byte);
    return {
      base: bytes,
      marked,
      lineEnd,
      text: decode(codec, bytes, marked),
      encode: (text, standIn) => encode(codec, text, { marked, lineEnd, held }, standIn),
      // Other bytes of the army, as this view shows them.
      decode: (other) => decode(codec, other, marked),
    };
  }

  function decode(codec, bytes, marked) {
    const parts = new Array(bytes.length);
    for (let i = 0; i < bytes.length; ++i) {
      const byte = bytes[i];
      if (byte === kTab) parts[i] = '\t';
      else if (byte === kLineFeed) parts[i] = '\n';
      else if (byte === kReturn) parts[i] = marked ? kReturnMark : '';
      else parts[i] = codec.shown[byte];
    }
    return parts.join('');
  }

  // The byte a character other than a line break stands for, or, where it
  // cannot be written, { refused } with the control byte it stands for.
  function byteFor(codec, character, { marked, held }) {
    if (character === '\t') return { byte: kTab };
    if (marked && character === kReturnMark) return { byte: kReturn };
    const byte = codec.byteOf.get(character);
    if (byte === undefined) return { refused: undefined };
    if (isControl(byte) && (typedAsItself(byte) || !held.has(byte))) return { refused: byte };
    return { byte };
  }

  // Returns { bytes, problems, lines }: bytes is null where a character
  // cannot be written, unless `standIn` gives the bytes to write in its
  // place; problems names each such character once, with the line of its
  // first place and how often it stands there, and lines holds the number
  // of every line that holds one.
  function encode(codec, text, view, standIn = null) {
    const bytes = new Uint8Array(text.length * Math.max(2, standIn?.length ?? 0));
    const problems = new Map();
    const lines = [];
    let count = 0;
    let line = 1;
    for (const character of text) {
      if (character === '\n') {
        const end = view.marked ? '\n' : view.lineEnd;
        for (let i = 0; i < end.length; ++i) bytes[count++] = end.charCodeAt(i);
        ++line;
        continue;
      }
      const found = byteFor(codec, character, view);
      if (found.byte !== undefined) {
        bytes[count++] = found.byte;
        continue;
      }
      if (lines[lines.length - 1] !== line) lines.push(line);
      if (standIn) {
        bytes.set(standIn, count);
        count += standIn.length;
      }
      const known = problems.get(character);
      if (known) ++known.count;
      else problems.set(character, { character, line, byte: found.refused, count: 1 });
    }
    const written = problems.size === 0 || standIn ? bytes.subarray(0, count) : null;
    return { bytes: written, problems: [...problems.values()], lines };
  }

  function sameBytes(a, b) {
    return a.length === b.length && a.every((byte, at) => byte === b[at]);
  }

  function describeCharacter(character) {
    const code = character.codePointAt(0).toString(16).toUpperCase();
    return `\u201C${character}\u201D (U+${code.padStart(4, '0')})`;
  }

  function hex(byte) {
    return byte.toString(16).toUpperCase().padStart(2, '0');
  }

  // One line naming every character that keeps an army from being written.
  function describeProblems(number, problems) {
    const parts = problems.map(({ character, line, byte, count }) => {
      const where = count > 1 ? `line ${line} and ${count - 1} more` : `line ${line}`;
      const what =
        byte === undefined
          ? 'is not a character of code page 437'
          : `stands for the control byte ${hex(byte)}, which this army did not hold`;
      return `${where}: ${describeCharacter(character)} ${what}`;
    });
    return `Army ${number}, ${parts.join('; ')}; change ${problems.length === 1 ? 'it' : 'them'} before building.`;
  }

  // A no-break space looks like a blank in the editor, and code page 437
  // holds it as FF, but the game may read it as a letter: one is named
  // where the army did not hold one before.
  function noBreakSpaceNote(number, shown, view) {
    const at = shown.indexOf(kNoBreakSpace);
    if (at < 0 || view.text.includes(kNoBreakSpace)) return null;
    const line = shown.slice(0, at).split('\n').length;
    return `Army ${number}, line ${line}: a no-break space (byte FF) looks like a blank, but the game may not take it for one.`;
  }

  // --- Edits in an army with marks ----------------------------------------

  // Whether `at` stands between the mark of a CR and the LF of its CR LF.
  function insidePair(text, at) {
    return at > 0 && text[at - 1] === kReturnMark && text[at] === '\n';
  }

  // Where a caret inside a CR LF goes: on past the pair where the key that
  // put it there went right, else before it.
  function snapCaret(text, at, movingRight) {
    if (!insidePair(text, at)) return at;
    return movingRight ? at + 1 : at - 1;
  }

  // The range that an edit at a caret, or the deletion of one character
  // beside it, may change without cutting a CR LF: text goes in before the
  // pair, and a deletion takes the pair whole. A selection is edited as it
  // stands, and never comes here.
  function guardRange(text, start, end) {
    if (start === end) return insidePair(text, start) ? [start - 1, start - 1] : [start, end];
    return [insidePair(text, start) ? start - 1 : start, insidePair(text, end) ? end + 1 : end];
  }

  // The line end, as the editor shows it, of the line at `at`; a last line
  // without one takes that of the line before, else `fallback`.
  function lineEndAt(text, at, fallback) {
    const next = text.indexOf('\n', at);
    if (next >= 0) return text[next - 1] === kReturnMark ? `${kReturnMark}\n` : '\n';
    const previous = text.lastIndexOf('\n', at - 1);
    if (previous >= 0) return text[previous - 1] === kReturnMark ? `${kReturnMark}\n` : '\n';
    return fallback === kCrLf ? `${kReturnMark}\n` : '\n';
  }

  // Pasted text with every line break, a CR alone too, as `lineEnd`.
  function withLineEnds(text, lineEnd) {
    return text.replace(new RegExp(`${kReturnMark}?(?:\\r\\n|\\r|\\n)`, 'g'), lineEnd);
  }

  // Text copied out of an editor with marks holds the bytes they stand for.
  function unmarked(text) {
    return text.split(kReturnMark).join('\r');
  }

  page.text = {
    kReturnMark,
    kZeroMark,
    makeCodec,
    lineEndsOf,
    makeView,
    describeProblems,
    describeCharacter,
    sameBytes,
    noBreakSpaceNote,
    insidePair,
    snapCaret,
    guardRange,
    lineEndAt,
    withLineEnds,
    unmarked,
  };
})((globalThis.vortranePage ??= {}));
