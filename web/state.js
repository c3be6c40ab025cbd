// The edits in progress, kept in the tab's session storage so that a
// reload of the tab loses none: nothing leaves the tab, and closing it
// forgets them. The save is kept beside them where it is small enough;
// otherwise the edits wait until the same save (name, size, checksum) is
// opened again.
'use strict';

(function (page) {
  const kKey = 'vortrane-edits';
  // Session storage holds a few MiB of text per page, and base64 takes a
  // third more than the bytes.
  const kMaxKeptSave = 2 << 20;
  const kChunk = 0x8000;

  // The save's base64, made once per save rather than at every pause.
  const encodedSaves = new WeakMap();

  function base64Of(bytes) {
    let binary = '';
    for (let at = 0; at < bytes.length; at += kChunk) {
      binary += String.fromCharCode.apply(null, bytes.subarray(at, at + kChunk));
    }
    return btoa(binary);
  }

  function bytesOf(base64) {
    return Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
  }

  function sameSave(a, b) {
    return !!a && !!b && a.name === b.name && a.size === b.size && a.checksum === b.checksum;
  }

  // record: { identity, number, save, note, builtNote, edits, built },
  // where save, note and builtNote (the note of the last build) are bytes
  // or null, edits maps an army's number to { text, base },
  // base being the bytes its editor was filled from, and built maps it to
  // the text of the last build, so that a built edit is not taken for an
  // unsaved one after a reload. Where the save does
  // not fit, the edits are kept without it; where they do not fit either,
  // nothing is.
  function keep(storage, record) {
    const note = record.note && base64Of(record.note);
    const builtNote = record.builtNote && base64Of(record.builtNote);
    const edits = Object.fromEntries(
      Object.entries(record.edits).map(([number, edit]) => [number, { text: edit.text, base: base64Of(edit.base) }]),
    );
    const built = Object.fromEntries(record.built ?? []);
    const stored = { identity: record.identity, number: record.number, note, builtNote, edits, built, save: null };
    const fits = record.save && record.save.length <= kMaxKeptSave;
    if (fits && !encodedSaves.has(record.save)) encodedSaves.set(record.save, base64Of(record.save));
    for (const save of fits ? [encodedSaves.get(record.save), null] : [null]) {
      try {
        storage.setItem(kKey, JSON.stringify({ ...stored, save }));
        return;
      } catch {
        // Over the quota: try with less.
      }
    }
    storage.removeItem(kKey);
  }

  // The record kept, with its bytes back as bytes, or null.
  function recall(storage) {
    let stored;
    try {
      stored = JSON.parse(storage.getItem(kKey) || 'null');
    } catch {
      return null;
    }
    if (!stored || !stored.identity) return null;
    const edits = new Map(
      Object.entries(stored.edits || {}).map(([number, edit]) => [Number(number), { text: edit.text, base: bytesOf(edit.base) }]),
    );
    return {
      identity: stored.identity,
      number: stored.number,
      save: stored.save ? bytesOf(stored.save) : null,
      note: stored.note ? bytesOf(stored.note) : null,
      builtNote: stored.builtNote ? bytesOf(stored.builtNote) : null,
      edits,
      built: new Map(Object.entries(stored.built || {}).map(([number, shown]) => [Number(number), shown])),
    };
  }

  function forget(storage) {
    storage.removeItem(kKey);
  }

  page.state = { keep, recall, forget, sameSave, kMaxKeptSave };
})((globalThis.vortranePage ??= {}));
