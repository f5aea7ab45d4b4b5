// Time from starting TesmarindSetup.exe under Wine to the page showing its
// first screen (welcome): with a release host that answers, and with one whose
// feed never answers, where the page waits out the program's 4 s limit for the
// download size. The program runs in a prefix of the benchmark's own; a warm
// headless Chromium opens the page as soon as the program hands out its
// address. Prints the median of several runs of each.
//   node bench/startup/startup.mjs [runs]
import { chromium } from 'playwright-core';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { build, buildExists, until } from '../../tests/e2e/program/support/program.mjs';
import { ownPrefix, ownRelease } from '../../scripts/lib/own_prefix.mjs';

const runs = Number(process.argv[2] || 5);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

async function measure(prefix, release, browser) {
  const t0 = performance.now();
  const setup = await prefix.launch({ release });
  try {
    const address = await until('the window', async () => (await setup.opens())[0], 60000, 10);
    const opened = performance.now() - t0;
    const page = await browser.newPage({ viewport: { width: 800, height: 360 } });
    await page.goto(address);
    await page.waitForFunction(() => document.getElementById('app')?.dataset.state === 'welcome', null,
      { timeout: 60000, polling: 'raf' });
    const welcome = performance.now() - t0;
    await page.close();
    return { opened, welcome };
  } finally {
    await setup.stop();
    await prefix.stop();
  }
}

async function series(name, prefix, browser, faults) {
  const release = await ownRelease(prefix, { faults });
  try {
    await measure(prefix, release, browser);  // warm-up: file cache, Wine's first start
    const results = [];
    for (let i = 0; i < runs; i += 1) {
      await prefix.run('bash', ['-c', 'wineserver -p </dev/null >/dev/null 2>&1; wine cmd /c exit 0 </dev/null >/dev/null 2>&1']);
      results.push(await measure(prefix, release, browser));
    }
    const fmt = (xs) => xs.map((x) => Math.round(x)).join(' ');
    console.log(`${name}: start -> welcome median ${Math.round(median(results.map((r) => r.welcome)))} ms ` +
      `(runs: ${fmt(results.map((r) => r.welcome))}); start -> window opened median ` +
      `${Math.round(median(results.map((r) => r.opened)))} ms`);
  } finally {
    await release.stop();
  }
}

if (!buildExists()) throw new Error('build the windows preset first');
const prefix = ownPrefix(join(build, 'bench-prefix'));
await prefix.prepare();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});
try {
  await series('responsive release host', prefix, browser, []);
  // The feed's headers come, its body never does: the page waits for the size until the limit.
  await series('release host that never answers', prefix, browser, ['feed:stall=0:600']);
} finally {
  await browser.close();
  await prefix.stop();
}
