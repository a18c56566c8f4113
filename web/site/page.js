// The page: starts a program in a Worker (worker.js), shows its frames on the
// canvas, plays its sound through the AudioWorklet (audio.js), sends it keys
// and buttons, keeps the guest book KORVAN2.CMT in IndexedDB and plays
// dropped or picked modules as a playlist. window.korvan is the same for
// scripts (the tests use it).
'use strict';

const kBook = 'KORVAN2.CMT';
const kBookLock = 'korvan2-guest-book';
const kFrameBytes = 16 + 720 * 400 * 4;

// ------------------------------------------------------------ guest book

function openBookBase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('korvan2', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function bookRequest(mode, act) {
  return openBookBase().then((base) => new Promise((resolve, reject) => {
    const store = base.transaction('files', mode).objectStore('files');
    const request = act(store);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  }));
}

const readStoredBook = () => bookRequest('readonly', (store) => store.get(kBook)).then((v) => v || new Uint8Array(0));
const writeStoredBook = (bytes) => bookRequest('readwrite', (store) => store.put(bytes, kBook));

function startsWith(bytes, start) {
  if (bytes.length < start.length) return false;
  for (let i = 0; i < start.length; ++i) if (bytes[i] !== start[i]) return false;
  return true;
}

// The book as one run sees it. The program appends its records at the
// file's end; what it appended since the last save goes behind what the
// store holds now, under a Web Lock, so that two tabs each keep their
// entries. A book the program rewrote is stored as it is.
class GuestBook {
  constructor() {
    this.saved = new Uint8Array(0);
    this.pending = Promise.resolve();
  }
  load() {
    return navigator.locks.request(kBookLock, async () => {
      this.saved = await readStoredBook();
      return this.saved;
    });
  }
  save(bytes) {
    this.pending = this.pending.then(() => navigator.locks.request(kBookLock, async () => {
      const stored = await readStoredBook();
      let merged = bytes;
      if (startsWith(bytes, this.saved)) {
        const appended = bytes.subarray(this.saved.length);
        merged = new Uint8Array(stored.length + appended.length);
        merged.set(stored);
        merged.set(appended, stored.length);
      }
      await writeStoredBook(merged);
      this.saved = bytes;
    }));
    return this.pending;
  }
}

// ------------------------------------------------------------ running

class Player {
  constructor(canvas) {
    this.canvas = canvas;
    this.context2d = canvas.getContext('2d');
    this.frame = new SharedArrayBuffer(kFrameBytes);
    this.keys = new Int32Array(new SharedArrayBuffer(4 * 258));
    this.book = new GuestBook();
    this.frames = 0;
    this.firstFrameMs = null;
    this.audioStats = {squares: 0, played: 0, underruns: 0};
    this.status = null;
    this.lines = [];
    this.worker = null;
    this.shownSeq = 0;
    requestAnimationFrame(() => this.draw());
  }

  async openSound() {
    if (this.audio) return this.audio;
    const context = new AudioContext({latencyHint: 'interactive'});
    await context.audioWorklet.addModule('audio.js');
    const ring = new SharedArrayBuffer(16 + 4 * 32768);
    const node = new AudioWorkletNode(context, 'korvan-sound', {
      numberOfInputs: 0, outputChannelCount: [2], processorOptions: {ring},
    });
    node.port.onmessage = (event) => { this.audioStats = event.data; };
    node.connect(context.destination);
    this.audio = {context, ring, counts: new Int32Array(ring, 0, 4)};
    return this.audio;
  }

  // Runs `program` with `args`; resolves with {exit, outputs, ms} when it ends.
  async run({program = 'korvan2', args = [], modules = {}, collect = [], paced = true}) {
    await this.stop();
    const audio = await this.openSound();
    if (paced && audio.context.state !== 'running') audio.context.resume();
    Atomics.store(audio.counts, 0, 0);
    Atomics.store(audio.counts, 1, 0);
    Atomics.store(audio.counts, 2, 0);
    Atomics.store(audio.counts, 3, 1);
    Atomics.store(this.keys, 0, 0);
    Atomics.store(this.keys, 1, 0);
    const drive = Object.assign({}, modules);
    const shipped = {};
    if (program === 'korvan2') {
      shipped['KORVAN2.DAT'] = await fetchBytes('KORVAN2.DAT');
      const book = await this.book.load();
      if (book.length > 0) drive[kBook] = book;
    } else {
      shipped['KORVAN2.EXE'] = await fetchBytes('KORVAN2.EXE');
      shipped['KORVAN2.DAT'] = await fetchBytes('KORVAN2.DAT');
    }
    this.started = performance.now();
    this.firstFrameMs = null;
    this.frames = 0;
    const worker = new Worker('worker.js');
    this.worker = worker;
    return new Promise((resolve) => {
      this.ended = resolve;
      worker.onmessage = (event) => this.message(event.data, worker);
      worker.postMessage({
        program, args, drive, shipped, collect, rate: audio.context.sampleRate,
        frame: this.frame, keys: this.keys.buffer, audio: audio.ring,
      });
    });
  }

  message(data, worker) {
    if (data.status) {
      this.status = data.status;
      showStatus(data.status);
    } else if (data.book) {
      this.book.save(data.book);
    } else if (data.stderr !== undefined || data.stdout !== undefined) {
      const line = data.stderr !== undefined ? data.stderr : data.stdout;
      this.lines.push(line);
      if (data.stderr !== undefined) showMessage(line);
    } else if (data.exit !== undefined) {
      if (this.audio) Atomics.store(this.audio.counts, 3, 0);
      worker.terminate();
      if (this.worker === worker) this.worker = null;
      this.book.pending.then(() => {
        const ended = this.ended;
        this.ended = null;
        if (ended) ended(data);
      });
    }
  }

  // Asks the running program to end (as the power switch) and waits for it.
  async stop() {
    if (!this.worker) return;
    const done = new Promise((resolve) => {
      const previous = this.ended;
      this.ended = (data) => { if (previous) previous(data); resolve(data); };
    });
    this.button('stop');
    const timeout = new Promise((resolve) => setTimeout(resolve, 3000));
    await Promise.race([done, timeout]);
    if (this.worker) {
      this.worker.terminate();
      this.worker = null;
    }
  }

  key(usage, release) {
    if (usage === undefined) return;
    korvanQueue(this.keys, usage | (release ? korvanKeyRelease : 0));
  }

  button(name) {
    if (name === 'fullscreen') {
      this.canvas.requestFullscreen();
    } else if (name === 'screenshot') {
      const link = document.createElement('a');
      link.download = 'korvan2.png';
      link.href = this.canvas.toDataURL('image/png');
      link.click();
    } else {
      korvanQueue(this.keys, korvanButton | korvanButtons[name]);
    }
  }

  draw() {
    const header = new Int32Array(this.frame, 0, 4);
    const seq = Atomics.load(header, 0);
    if (seq !== this.shownSeq) {
      this.shownSeq = seq;
      const width = Atomics.load(header, 1);
      const height = Atomics.load(header, 2);
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
      }
      const pixels = new Uint8ClampedArray(width * height * 4);
      pixels.set(new Uint8Array(this.frame, 16, width * height * 4));
      this.context2d.putImageData(new ImageData(pixels, width, height), 0, 0);
      ++this.frames;
      if (this.firstFrameMs === null && this.started !== undefined) this.firstFrameMs = performance.now() - this.started;
    }
    requestAnimationFrame(() => this.draw());
  }
}

async function fetchBytes(name) {
  const response = await fetch(name);
  if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
  return new Uint8Array(await response.arrayBuffer());
}

// ------------------------------------------------------------ the page

function showStatus(status) {
  const line = document.getElementById('status');
  if (!line) return;
  const seconds = Math.max(0, Math.floor(status.elapsed));
  const time = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
  const position = status.order >= 0 ? (status.order + 1) + '/' + status.positions : '-';
  line.textContent = status.title + '   ' + time + '   position ' + position;
}

function showMessage(text) {
  const line = document.getElementById('message');
  if (line) line.textContent = text;
}

// A program name for drive C: (8.3, the characters DOS takes).
function dosName(name, taken) {
  const dot = name.lastIndexOf('.');
  const clean = (text) => text.toUpperCase().replace(/[^A-Z0-9_-]/g, '');
  const base = (clean(dot > 0 ? name.slice(0, dot) : name) || 'SONG').slice(0, 8);
  let candidate = base + '.MOD';
  for (let i = 1; taken.has(candidate); ++i) candidate = base.slice(0, 8 - String(i).length - 1) + '~' + i + '.MOD';
  taken.add(candidate);
  return candidate;
}

async function playFiles(player, files) {
  const modules = {};
  const taken = new Set();
  for (const file of files) modules[dosName(file.name, taken)] = new Uint8Array(await file.arrayBuffer());
  const names = Object.keys(modules);
  if (names.length === 0) return;
  player.run({args: names, modules});
}

function wirePage(player) {
  const ctrlAltButtons = {KeyP: 'pause', KeyN: 'next', KeyB: 'previous', KeyU: 'volumeUp', KeyD: 'volumeDown'};
  const held = new Set();
  const onKey = (event, release) => {
    if (player.audio && player.audio.context.state !== 'running') player.audio.context.resume();
    if (event.ctrlKey && event.altKey && ctrlAltButtons[event.code]) {
      if (!release) player.button(ctrlAltButtons[event.code]);
      event.preventDefault();
      return;
    }
    const usage = korvanUsage[event.code];
    if (usage === undefined) return;
    event.preventDefault();
    if (release) {
      if (!held.delete(event.code)) return;
    } else {
      if (event.repeat) return;
      held.add(event.code);
    }
    player.key(usage, release);
  };
  window.addEventListener('keydown', (event) => onKey(event, false));
  window.addEventListener('keyup', (event) => onKey(event, true));
  window.addEventListener('blur', () => {
    for (const code of held) player.key(korvanUsage[code], true);
    held.clear();
  });
  for (const button of document.querySelectorAll('[data-button]')) {
    button.addEventListener('click', () => player.button(button.dataset.button));
  }
  const picker = document.getElementById('pick');
  if (picker) picker.addEventListener('change', () => playFiles(player, picker.files));
  document.body.addEventListener('dragover', (event) => event.preventDefault());
  document.body.addEventListener('drop', (event) => {
    event.preventDefault();
    playFiles(player, event.dataTransfer.files);
  });
}

async function startFromAddress(player) {
  const query = new URLSearchParams(location.search);
  if (query.has('manual')) return;  // a script drives the page
  const program = document.body.dataset.program || 'korvan2';
  const module = query.get('module');
  if (program === 'korvan2' && module) {
    // Only a name served beside the page: no path, no other site.
    if (!/^[A-Za-z0-9_.-]+$/.test(module)) {
      showMessage('?module= takes the name of a module beside the page');
      return;
    }
    const modules = {[dosName(module, new Set())]: await fetchBytes(module)};
    await player.run({args: Object.keys(modules), modules});
  } else {
    await player.run({program});
  }
}

window.addEventListener('load', () => {
  const player = new Player(document.getElementById('screen'));
  window.korvan = player;
  wirePage(player);
  startFromAddress(player).catch((error) => showMessage(String(error)));
});
