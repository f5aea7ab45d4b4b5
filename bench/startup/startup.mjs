// Time from starting TesmarindSetup.exe under Wine to the page showing its
// first screen (welcome): with a release host that answers, and with one whose
// feed never answers, where the page waits out the program's 4 s limit for the
// download size. The program runs in a prefix of the benchmark's own with the
// WebView2 runtime double; the double's driver starts a Chromium for the
// program's web view as the runtime starts its browser process, so that start
// is part of every run. Prints the median of several runs of each, and of the
// steps on the way: the program asking for the web view's environment, and
// the page's first navigation committed.
//   node bench/startup/startup.mjs [runs]
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { build, buildExists, root, until } from '../../tests/e2e/program/support/program.mjs';
import { ownPrefix, ownRelease } from '../../scripts/lib/own_prefix.mjs';

const runs = Number(process.argv[2] || 5);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

async function measure(prefix, release) {
  const t0 = performance.now();
  const setup = await prefix.launch({ release });
  try {
    await until('the web view environment', () => setup.runtime.log.some((m) => m.op === 'hello'), 60000, 5);
    const environment = performance.now() - t0;
    const page = await setup.openPage(1, 60000);
    const committed = performance.now() - t0;
    await page.waitForFunction(() => document.getElementById('app')?.dataset.state === 'welcome', null,
      { timeout: 60000, polling: 'raf' });
    const welcome = performance.now() - t0;
    return { environment, committed, welcome };
  } finally {
    await setup.stop();
    await prefix.stop();
  }
}

async function series(name, prefix, faults) {
  const release = await ownRelease(prefix, { faults });
  try {
    await measure(prefix, release);  // warm-up: file cache, Wine's first start
    const results = [];
    for (let i = 0; i < runs; i += 1) {
      await prefix.run(join(root, 'scripts', 'wine-warm.sh'), []);
      results.push(await measure(prefix, release));
    }
    const of = (key) => results.map((r) => r[key]);
    const med = (key) => Math.round(median(of(key)));
    console.log(`${name}: start -> welcome median ${med('welcome')} ms ` +
      `(runs: ${of('welcome').map(Math.round).join(' ')}); start -> web view environment asked median ` +
      `${med('environment')} ms; start -> page committed median ${med('committed')} ms`);
  } finally {
    await release.stop();
  }
}

if (!buildExists()) throw new Error('build the windows preset first');
const prefix = ownPrefix(join(build, 'bench-prefix'));
await prefix.prepare();
try {
  await series('responsive release host', prefix, []);
  // The feed's headers and first byte come, the rest not before the page has
  // waited out the limit; 10 s rather than forever, since stopping the host
  // waits for its open answers. (A stall at byte 0 is not one: the host then
  // sends the whole body.)
  await series('release host that never answers', prefix, ['feed:stall=1:10']);
} finally {
  await prefix.stop();
}
