// The program's runs in a Web Worker, so that the page answers while a
// large save opens or builds. Joined behind the module (createVortrane)
// and zip.js (crc32); the page sends { id, kind, ... } and gets { id, ... }
// or { id, error } back, one request after the other.
//
// The open save stays here: a save of hundreds of MiB crosses to the
// worker once, not at every run, and a run hands back only the files it
// made, not the save it was given.
'use strict';

(function () {
  const tool = createVortrane();
  let save = null;
  let queue = Promise.resolve();

  const handlers = {
    async glyphs() {
      return { reply: { glyphs: (await tool).glyphs } };
    },
    async open({ bytes }) {
      save = bytes;
      return { reply: { size: bytes.length, checksum: globalThis.vortranePage.zip.crc32(bytes) } };
    },
    async run({ args, files, saveName }) {
      const given = { ...files };
      if (saveName && save) given[saveName] = save;
      const result = await (await tool).run(args, given);
      if (saveName) delete result.files[saveName];
      const transfer = Object.values(result.files).map((bytes) => bytes.buffer);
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
