// The program's runs in a Web Worker, so that the page answers while a
// large save opens or builds. Joined behind the module (createVortrane)
// and zip.js (crc32); the page sends { id, kind, ... } and gets { id, ... }
// or { id, error } back, one request after the other.
//
// The open save stays here: a save of hundreds of MiB crosses to the
// worker once, not at every run, and a run hands back only the files it
// made, not the save it was given, which it does not even read back.
'use strict';

(function () {
  const kBlobSize = 1 << 20;
  const tool = createVortrane();
  let save = null;
  let queue = Promise.resolve();

  const handlers = {
    async glyphs() {
      return { reply: { glyphs: (await tool).glyphs } };
    },
    // A file chosen or dropped is read here, not in the page.
    async open({ file, bytes }) {
      save = bytes ?? new Uint8Array(await file.arrayBuffer());
      return { reply: { size: save.length, checksum: globalThis.vortranePage.zip.crc32(save) } };
    },
    // A file as large as a save goes back as a Blob, which the page can
    // download without copying it.
    async run({ args, files, saveName }) {
      const given = { ...files };
      if (saveName && save) given[saveName] = save;
      const result = await (await tool).run(args, given, { omit: saveName ? [saveName] : [] });
      const transfer = [];
      for (const [name, content] of Object.entries(result.files)) {
        if (content.length >= kBlobSize) result.files[name] = new Blob([content]);
        else transfer.push(content.buffer);
      }
      return { reply: result, transfer };
    },
  };

  self.onmessage = ({ data }) => {
    queue = queue
      .then(() => handlers[data.kind](data))
      .then(
        ({ reply, transfer = [] }) => self.postMessage({ id: data.id, ...reply }, transfer),
        (error) => self.postMessage({ id: data.id, error: String(error && error.message ? error.message : error) }),
      );
  };
})();
