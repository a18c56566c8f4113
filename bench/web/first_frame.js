// The page's load time to its first frame: from navigation to the first
// picture the worker drew on the canvas, in demo mode, median of RUNS loads.
//   node first_frame.js URL [RUNS]
'use strict';
const puppeteer = require(require('path').join(__dirname, '../../web/tests/node_modules/puppeteer-core'));

(async () => {
  const [url, runs = '5'] = process.argv.slice(2);
  const browser = await puppeteer.launch({
    executablePath: process.env.KORVAN_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu'],
  });
  const times = [];
  for (let i = 0; i < Number(runs); ++i) {
    const page = await browser.newPage();
    await page.goto(url + 'index.html?demo', {waitUntil: 'domcontentloaded'});
    await page.waitForFunction(() => window.korvan && window.korvan.frames > 0, {timeout: 30000});
    times.push(await page.evaluate(() => performance.now()));
    await page.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log(`first frame after ${times[Math.floor(times.length / 2)].toFixed(0)} ms (median of ${times.length}; ` +
    `fastest ${times[0].toFixed(0)} ms)`);
})();
