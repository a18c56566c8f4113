// Runs one of the page's programs under node, headless, as the worker would:
//   node --no-experimental-fetch node_run.js PROGRAM.js OUT [--ship FILE]... [--put FILE]...
//        [--get NAME=FILE]... -- ARGS...
// --ship shows FILE read only at the root of drive C:, --put puts it on the
// drive, --get copies the program's output file NAME (its --wav /out.wav,
// say) to FILE afterwards; standard output's bytes go to OUT, standard
// error to ours. Exits with the program's exit code.
'use strict';
const fs = require('fs');
const path = require('path');

const argv = process.argv.slice(2);
const [programFile, outFile] = argv;
const dash = argv.indexOf('--');
const setup = argv.slice(2, dash < 0 ? argv.length : dash);
const args = dash < 0 ? [] : argv.slice(dash + 1);
const lists = {'--ship': [], '--put': [], '--get': []};
for (let i = 0; i + 1 < setup.length; i += 2) lists[setup[i]].push(setup[i + 1]);
const ship = lists['--ship'];
const put = lists['--put'];
let fileSystem = null;

const factory = require(path.resolve(programFile));
const chunks = [];
let chunk = Buffer.alloc(1 << 16);
let used = 0;
const output = (byte) => {
  if (byte === null) return;
  chunk[used++] = byte;
  if (used === chunk.length) {
    chunks.push(chunk);
    chunk = Buffer.alloc(1 << 16);
    used = 0;
  }
};
let line = [];
const error = (byte) => {
  if (byte === null) return;
  if (byte === 10) {
    process.stderr.write(Buffer.from(line).toString('utf8') + '\n');
    line = [];
  } else {
    line.push(byte);
  }
};
const started = process.cpuUsage();
let finished = false;
let quitStatus = null;
const finish = (status) => {
  let code = status;
  if (finished) return;
  finished = true;
  const cpu = process.cpuUsage(started);
  chunks.push(chunk.subarray(0, used));
  fs.writeFileSync(outFile, Buffer.concat(chunks));
  for (const pair of lists['--get']) {
    const [name, file] = pair.split('=');
    try {
      fs.writeFileSync(file, fileSystem.readFile(name));
    } catch (e) {
      process.stderr.write(`node_run: ${name}: ${e} ${e.errno} ${fileSystem.readdir('/')}\n`);
      code = code || 3;
    }
  }
  process.stderr.write(`node_run: cpu ${((cpu.user + cpu.system) / 1e6).toFixed(3)} s\n`);
  process.exit(code);
};
factory({
  noInitialRun: true,
  // Emscripten's exit ends node at once; the outputs are taken first.
  quit: (status) => { quitStatus = status; },
  preRun: [(module) => {
    module.FS.init(null, output, error);
  }],
}).then((module) => {
  fileSystem = module.FS;
  module.FS.mkdir('/drive');
  module.FS.mkdir('/shipped');
  for (const file of ship) module.FS.writeFile('/shipped/' + path.basename(file).toUpperCase(), fs.readFileSync(file));
  for (const file of put) module.FS.writeFile('/drive/' + path.basename(file), fs.readFileSync(file));
  try {
    const returned = module.callMain(args);
    finish(quitStatus === null ? returned : quitStatus);
  } catch (e) {
    if (typeof e.status !== 'number' || finished) console.error(e);
    finish(typeof e.status === 'number' ? e.status : 3);
  }
});
