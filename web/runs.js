// The page's side of the worker that runs the program (worker.js): starts
// it from the source that vortrane-worker.js holds, through a blob: URL,
// which a page opened from file:// may start too, and turns its answers
// into promises.
'use strict';

(function (page) {
  function startTool() {
    const source = new Blob([globalThis.vortraneWorkerSource], { type: 'text/javascript' });
    const worker = new Worker(URL.createObjectURL(source));
    const waiting = new Map();
    let lastId = 0;
    worker.onmessage = ({ data }) => {
      const asked = waiting.get(data.id);
      waiting.delete(data.id);
      if (data.error !== undefined) asked.reject(new Error(data.error));
      else asked.resolve(data);
    };
    // A worker that fails outright answers nothing more.
    worker.onerror = (event) => {
      for (const asked of waiting.values()) asked.reject(new Error(event.message || 'the worker stopped'));
      waiting.clear();
    };
    const ask = (message, transfer = []) =>
      new Promise((resolve, reject) => {
        const id = ++lastId;
        waiting.set(id, { resolve, reject });
        worker.postMessage({ id, ...message }, transfer);
      });
    return {
      glyphs: async () => (await ask({ kind: 'glyphs' })).glyphs,
      // Hands a File, or bytes, which leaves `bytes` empty here, to the
      // worker; resolves to { size, checksum }.
      open: (source) => (source instanceof Uint8Array ? ask({ kind: 'open', bytes: source }, [source.buffer]) : ask({ kind: 'open', file: source })),
      // The open save goes into the run's directory as saveName; a file
      // of a MiB or more comes back as a Blob.
      run: (args, files, saveName) => ask({ kind: 'run', args: args.map(String), files, saveName }),
    };
  }

  page.runs = { startTool };
})((globalThis.vortranePage ??= {}));
