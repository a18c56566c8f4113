// The page end to end in Debian's Chromium (headless, puppeteer-core),
// against a site served on the loopback:
//   node page_test.js URL NATIVE_BUILD MODULE SHOTS
// URL the served site, NATIVE_BUILD the native tree (its korvan2 makes the
// reference bytes), MODULE a .mod file, SHOTS a folder for the screenshots.
// Prints one line per check and exits 1 when one fails.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [url, nativeBuild, moduleFile, shots] = process.argv.slice(2);
if (!shots) {
  console.error('usage: node page_test.js URL NATIVE_BUILD MODULE SHOTS');
  process.exit(2);
}
fs.mkdirSync(shots, {recursive: true});
const korvan2 = path.join(nativeBuild, 'bin', 'korvan2');
const guestKeys = '2:esc,3:"ann",3.5:enter,4:"hi",4.5:enter,6:esc';

let failures = 0;
function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  if (!ok) ++failures;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The native player in `cwd`, HOME there too (its guest book goes to
// HOME/.local/share/korvan2).
function native(args, cwd) {
  const env = {...process.env, HOME: cwd};
  delete env.XDG_DATA_HOME;
  return childProcess.spawnSync(korvan2, args, {cwd, env, stdio: ['ignore', 'pipe', 'pipe']});
}

async function openPage(browser, query = '?manual') {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log('page error: ' + error.message));
  await page.setViewport({width: 1000, height: 900});
  await page.goto(url + 'index.html' + query, {waitUntil: 'load'});
  return page;
}

async function shoot(page, name) {
  const file = path.join(shots, name + '.png');
  await (await page.$('#screen')).screenshot({path: file});
  return file;
}

// An unpaced run in the page gives the native headless run's WAV byte for byte.
async function unpacedWavIsNative(browser) {
  const page = await openPage(browser);
  const bytes = fs.readFileSync(moduleFile);
  const result = await page.evaluate(async (moduleBytes) => {
    const modules = {'SONG.MOD': new Uint8Array(moduleBytes)};
    const ran = await window.korvan.run({
      args: ['--headless', '--until', '60', '--wav', '/out.wav', 'SONG.MOD'], modules, collect: ['/out.wav'], paced: false,
    });
    return {exit: ran.exit, ms: ran.ms, wav: Array.from(ran.outputs['/out.wav'] || [])};
  }, Array.from(bytes));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
  fs.copyFileSync(moduleFile, path.join(work, 'SONG.MOD'));
  const ran = native(['--headless', '--until', '60', '--wav', 'native.wav', 'SONG.MOD'], work);
  const reference = fs.readFileSync(path.join(work, 'native.wav'));
  check('unpaced --until 60 --wav: exit code 124 in both', result.exit === 124 && ran.status === 124,
    `page ${result.exit}, native ${ran.status}`);
  check('unpaced --until 60 --wav: the native bytes', Buffer.from(result.wav).equals(reference),
    `${result.wav.length} bytes against ${reference.length}, ${(60000 / result.ms).toFixed(0)} x real time`);
  await page.close();
}

// Demo mode paced for 5 s: sound through the worklet, frames on the canvas.
async function pacedDemoPlaysAndDraws(browser) {
  const page = await openPage(browser);
  const running = page.evaluate(() => window.korvan.run({args: ['--until', '5']}).then((r) => r.exit));
  await sleep(1500);
  await shoot(page, 'scroller');
  const exit = await running;
  await sleep(1200);  // the worklet's last report
  const stats = await page.evaluate(() => ({
    audio: window.korvan.audioStats, frames: window.korvan.frames, firstFrameMs: window.korvan.firstFrameMs,
    rate: window.korvan.audio.context.sampleRate,
  }));
  const rms = Math.sqrt(stats.audio.squares / Math.max(1, stats.audio.played));
  check('paced 5 s: ends at the time limit', exit === 124, `exit ${exit}`);
  check('paced 5 s: the worklet plays sound', stats.audio.played > stats.rate * 3 && rms > 0,
    `${stats.audio.played} samples at ${stats.rate} Hz, RMS ${rms.toFixed(4)}, ${stats.audio.underruns} underruns`);
  check('paced 5 s: few underruns', stats.audio.underruns <= 10, `${stats.audio.underruns}`);
  check('paced 5 s: frames drawn', stats.frames > 100, `${stats.frames} frames, first after ${stats.firstFrameMs.toFixed(0)} ms`);
  await page.close();
}

// A module dropped on the page plays under the player screen; Esc reaches
// the exit screen.
async function droppedModulePlaysToTheExitScreen(browser) {
  const page = await openPage(browser);
  await page.evaluate((bytes, name) => {
    const files = new DataTransfer();
    files.items.add(new File([new Uint8Array(bytes)], name));
    document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));
  }, Array.from(fs.readFileSync(moduleFile)), path.basename(moduleFile));
  await sleep(3000);
  await shoot(page, 'player-screen');
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  check('dropped module: the status line follows the song', /\S+ +\d+:\d\d +position \d+\/\d+/.test(status),
    JSON.stringify(status));
  const ended = page.evaluate(() => new Promise((resolve) => {
    const previous = window.korvan.ended;
    window.korvan.ended = (data) => { if (previous) previous(data); resolve(data.exit); };
  }));
  await page.keyboard.press('Escape');
  const exit = await Promise.race([ended, sleep(15000).then(() => 'timeout')]);
  await sleep(300);
  await shoot(page, 'exit-screen');
  const size = await page.evaluate(() => [window.korvan.canvas.width, window.korvan.canvas.height]);
  check('dropped module: Esc ends it on the exit screen (text mode)', exit === 0 && size[0] === 720,
    `exit ${exit}, picture ${size.join('x')}`);
  await page.close();
}

// A guest-book entry typed in the page survives a reload, byte for byte a
// native run's with the same keys.
async function guestBookSurvivesAReload(browser) {
  let page = await openPage(browser);
  await page.evaluate(() => indexedDB.deleteDatabase('korvan2'));
  const ended = page.evaluate(() => window.korvan.run({args: []}).then((r) => r.exit));
  await sleep(2000);
  await page.keyboard.press('Escape');
  await sleep(1000);
  await page.keyboard.type('ann');
  await sleep(300);
  await shoot(page, 'guest-book');
  await page.keyboard.press('Enter');
  await sleep(500);
  await page.keyboard.type('hi');
  await page.keyboard.press('Enter');
  await sleep(1500);
  await page.keyboard.press('Escape');
  const exit = await Promise.race([ended, sleep(20000).then(() => 'timeout')]);
  await page.close();
  page = await openPage(browser);
  const stored = await page.evaluate(() => readStoredBook().then((bytes) => Array.from(bytes)));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
  const ran = native(['--headless', '--keys', guestKeys], work);
  const reference = fs.readFileSync(path.join(work, '.local', 'share', 'korvan2', 'KORVAN2.CMT'));
  check('guest book: survives a reload with the native bytes', exit === 0 && Buffer.from(stored).equals(reference),
    `exit ${exit} (native ${ran.status}), ${JSON.stringify(Buffer.from(stored).toString('latin1'))}`);
  await page.close();
}

async function sentrelChecksTheServedFiles(browser) {
  const page = await browser.newPage();
  await page.setViewport({width: 1000, height: 900});
  await page.goto(url + 'sentrel.html?manual', {waitUntil: 'load'});
  const running = page.evaluate(() => window.korvan.run({program: 'sentrel', args: ['--keys', '3:space,4:space']})
    .then((r) => ({exit: r.exit, frames: window.korvan.frames})));
  await sleep(2500);
  await shoot(page, 'sentrel');
  const result = await Promise.race([running, sleep(20000).then(() => ({exit: 'timeout'}))]);
  check('sentrel: the served files are intact, on the page', result.exit === 0 && result.frames > 0,
    `exit ${result.exit}, ${result.frames} frames`);
  await page.close();
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: process.env.KORVAN_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu'],
  });
  try {
    for (const test of [unpacedWavIsNative, pacedDemoPlaysAndDraws, droppedModulePlaysToTheExitScreen,
      guestBookSurvivesAReload, sentrelChecksTheServedFiles]) {
      try {
        await test(browser);
      } catch (error) {
        check(test.name, false, String(error && error.stack || error));
      }
    }
  } finally {
    await browser.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})();
