// The tool as a function: run(args, files) starts the program once with the
// words of a command line, in a fresh in-memory directory holding exactly
// the given files, and hands back its exit code, its two outputs (and both
// as one text in the order written, as a console shows them) and every
// regular file the directory holds afterwards, but those named in
// run(args, files, { omit }), which the caller holds already: reading a
// savefile of hundreds of MiB back costs as much as the run. glyphs holds the console's
// code page 437 table: the text each byte is shown as.
//
// Each run gets an instance of its own, so that nothing of an earlier run
// (the army index, the names, an open file) reaches the next; the compiled
// WebAssembly is shared between them. This file is joined behind the
// emscripten runtime, which defines createVortraneRuntime, and the module's
// bytes, vortraneWasm, in base64.

const vortraneDirectory = '/vortrane';

function bytesFromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A file for the run's directory: a name directly in it, and bytes.
// Anything else is refused before the run starts.
function checkFile(name, content) {
  if (name === '' || name === '.' || name === '..' || /[/\0]/.test(name)) {
    throw new TypeError(`not a file name for the run's directory: ${name}`);
  }
  // Told by its tag rather than instanceof, which fails for bytes made in
  // another realm (a frame, a vm context).
  if (Object.prototype.toString.call(content) !== '[object Uint8Array]') {
    throw new TypeError(`the content of ${name} is not a Uint8Array`);
  }
}

function regularFiles(fs, omit) {
  const files = {};
  for (const name of fs.readdir('.')) {
    if (name === '.' || name === '..' || omit.includes(name)) continue;
    if (fs.isFile(fs.stat(name).mode)) files[name] = fs.readFile(name);
  }
  return files;
}

// Resolves to a runtime whose standard input is empty and whose two outputs
// are collected byte by byte, as the program writes them: each into its own
// list and both into `both`.
function startRuntime(compiled, stdout, stderr, both) {
  return new Promise((resolve, reject) => {
    createVortraneRuntime({
      noInitialRun: true,
      thisProgram: 'vortrane',
      instantiateWasm(imports, receiveInstance) {
        WebAssembly.instantiate(compiled, imports)
          .then((instance) => receiveInstance(instance, compiled))
          .catch(reject);
        return {};
      },
      preRun: [
        (runtime) =>
          runtime.FS.init(
            () => null,
            (byte) => {
              stdout.push(byte);
              both.push(byte);
            },
            (byte) => {
              stderr.push(byte);
              both.push(byte);
            },
          ),
      ],
      // The end of the program, whatever its exit code, returns to the call
      // that started it; it ends neither the page nor node's process.
      quit(status, thrown) {
        throw thrown;
      },
      // The runtime's own remarks are not the program's output.
      print() {},
      printErr() {},
    }).then(resolve, reject);
  });
}

function textOf(bytes) {
  return new TextDecoder('utf-8').decode(new Uint8Array(bytes));
}

async function runOnce(compiled, args, files, omit) {
  const names = Object.keys(files);
  for (const name of names) checkFile(name, files[name]);
  const stdout = [];
  const stderr = [];
  const both = [];
  const runtime = await startRuntime(compiled, stdout, stderr, both);
  const fs = runtime.FS;
  fs.mkdir(vortraneDirectory);
  fs.chdir(vortraneDirectory);
  for (const name of names) fs.writeFile(name, files[name]);
  const exitCode = runtime.callMain(args.map(String));
  return {
    exitCode,
    stdout: textOf(stdout),
    stderr: textOf(stderr),
    console: textOf(both),
    files: regularFiles(fs, omit),
  };
}

async function readGlyphs(compiled) {
  const runtime = await startRuntime(compiled, [], [], []);
  const decoder = new TextDecoder('utf-8');
  const glyphs = [];
  for (let byte = 0; byte < 256; ++byte) {
    const start = runtime._VortraneGlyph(byte);
    const end = runtime.HEAPU8.indexOf(0, start);
    glyphs.push(decoder.decode(runtime.HEAPU8.subarray(start, end)));
  }
  return glyphs;
}

async function createVortrane() {
  const compiled = await WebAssembly.compile(bytesFromBase64(vortraneWasm));
  return {
    run: (args, files = {}, { omit = [] } = {}) => runOnce(compiled, args, files, omit),
    glyphs: await readGlyphs(compiled),
  };
}
