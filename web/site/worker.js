// Runs one program (korvan2 or sentrel) to its end in this Worker: the page
// sends the shared memory, the files of drive C: and the command line; the
// program's front end (web/web_front_end.cpp) reads and writes the shared
// memory through Module.korvan while main runs, and this worker posts what
// it says, its guest book and its output files back to the page.
'use strict';

self.onmessage = (event) => {
  const start = event.data;
  importScripts(start.program + '.js');
  const stderrLine = [];
  const stdoutLine = [];
  const lineWriter = (line, kind) => (byte) => {
    if (byte === null) return;
    if (byte === 10) {
      postMessage({[kind]: new TextDecoder().decode(new Uint8Array(line))});
      line.length = 0;
    } else {
      line.push(byte);
    }
  };
  let quitStatus = null;
  const moduleArg = {
    noInitialRun: true,
    korvan: {
      rate: start.rate,
      frame: {header: new Int32Array(start.frame, 0, 4), pixels: new Uint8Array(start.frame, 16)},
      keys: new Int32Array(start.keys),
      audio: {counts: new Int32Array(start.audio, 0, 4), data: new Float32Array(start.audio, 16)},
      sleep: new Int32Array(new SharedArrayBuffer(4)),
    },
    quit: (status) => { quitStatus = status; },
    preRun: [(module) => module.FS.init(null, lineWriter(stdoutLine, 'stdout'), lineWriter(stderrLine, 'stderr'))],
  };
  self[start.program + '_module'](moduleArg).then((module) => {
    const fs = module.FS;
    for (const folder of ['/drive', '/shipped']) fs.mkdir(folder);
    for (const [name, bytes] of Object.entries(start.drive)) fs.writeFile('/drive/' + name, bytes);
    for (const [name, bytes] of Object.entries(start.shipped)) fs.writeFile('/shipped/' + name, bytes);
    const began = performance.now();
    let code;
    try {
      const returned = module.callMain(start.args);
      code = quitStatus === null ? returned : quitStatus;
    } catch (error) {
      code = typeof error.status === 'number' ? error.status : 3;
      if (typeof error.status !== 'number') postMessage({stderr: String(error)});
    }
    const outputs = {};
    for (const name of start.collect || []) {
      try {
        outputs[name] = fs.readFile(name);
      } catch (error) {
        outputs[name] = null;
      }
    }
    postMessage({exit: code, outputs, ms: performance.now() - began});
  });
};
