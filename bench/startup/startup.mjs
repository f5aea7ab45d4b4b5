// Time from starting TesmarindSetup.exe under Wine to its window and to the
// page's first screen, held against a bare window (bench/startup/
// bare_window_win.cpp) started the same way in the same run: the least a
// window on screen costs under this Wine. Both come from the traced build (the
// windows-trace preset), whose programs write a time stamp at every step of
// their start (src/common/startup_trace.hpp); the runtime double's DLL writes
// its own, kept apart. The program runs in a prefix of the benchmark's own
// with the runtime double; the double's driver starts a Chromium for the
// program's web view as the runtime starts its browser process, so that start
// is part of every run.
//
// Prints medians of several runs: bare start -> window shown; ours start ->
// window shown and its ratio to bare; ours start -> environment asked, minus
// bare; the steps of ours from the trace, largest first, the double's apart;
// start -> page committed and -> welcome with an answering release host, and
// -> welcome with one that never answers (the page waits out the program's
// 4 s limit for the download size). With more build folders (traced builds
// of other commits), their programs are measured in the same runs, turn
// about with ours, and printed beside it.
//   node bench/startup/startup.mjs [runs] [other traced build folder...]
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { build, exe, launchSetup, root, sleep, until, winPath } from '../../tests/e2e/program/support/program.mjs';
import { ownPrefix, ownRelease } from '../../scripts/lib/own_prefix.mjs';

const runs = Number(process.argv[2] || 5);
const otherBuilds = process.argv.slice(3);
const bareExe = join(build, 'bench', 'startup', 'bare_window.exe');
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const ms = (x) => (x === undefined ? '-' : x.toFixed(1));

// The trace's stamps are QueryPerformanceCounter's, which Wine takes from
// CLOCK_MONOTONIC_RAW; node's hrtime is CLOCK_MONOTONIC. The two part by
// however far NTP has slewed the latter since boot (hundreds of ms on a
// machine up for a while), so their distance is read just before each start;
// within one run it moves by microseconds at most.
function rawMinusMonotonicNs() {
  const r = spawnSync('python3', ['-c', [
    'import time',
    'a = time.clock_gettime_ns(time.CLOCK_MONOTONIC)',
    'r = time.clock_gettime_ns(time.CLOCK_MONOTONIC_RAW)',
    'b = time.clock_gettime_ns(time.CLOCK_MONOTONIC)',
    'print(r - (a + b) // 2)'].join('\n')], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error('python3 could not read the clocks: ' + r.stderr);
  return BigInt(r.stdout.trim());
}

// The trace's lines as { side, pid, atMs (from the benchmark's start), step }.
async function readTrace(file, startNs, offsetNs) {
  const text = await readFile(file, 'utf8').catch(() => '');
  return text.split('\n').filter(Boolean).map((line) => {
    const [side, pid, us, step] = line.split('\t');
    return { side, pid: Number(pid), atMs: Number(BigInt(us) * 1000n - offsetNs - startNs) / 1e6, step };
  })
    // The DLL's own first stamp repeats the process's creation, which the program's already gives.
    .filter((s) => !(s.side === 'double' && s.step === 'process created'))
    .sort((a, b) => a.atMs - b.atMs);
}

const stampOf = (trace, side, step) => trace.find((s) => s.side === side && s.step === step)?.atMs;

// The steps of one start, each the time since the stamp before it on either
// side, named by the side and step that end it; the first is the launch (wine
// and its loader up to the process's creation).
function stepsOf(trace, upTo) {
  const steps = new Map();
  let before = { atMs: 0 };
  for (const stamp of trace) {
    if (stamp.atMs > upTo) break;
    const name = `${stamp.step === 'process created' ? 'launch' : stamp.side}\t${stamp.step}`;
    if (!steps.has(name)) steps.set(name, stamp.atMs - before.atMs);
    before = stamp;
  }
  return steps;
}

async function traced(run) {
  await mkdir(join(root, 'build', 'tmp'), { recursive: true });
  const dir = await mkdtemp(join(root, 'build', 'tmp', 'startup-trace-'));
  const file = join(dir, 'trace.tsv');
  try {
    const offsetNs = rawMinusMonotonicNs();
    const startNs = process.hrtime.bigint();
    const since = () => Number(process.hrtime.bigint() - startNs) / 1e6;
    const result = await run({ TESMARIND_STARTUP_TRACE_FILE: winPath(file) }, () => readTrace(file, startNs, offsetNs), since);
    return { ...result, trace: await readTrace(file, startNs, offsetNs) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// Either program started the one way: the whole-program tests' launcher (a
// runtime double's driver of its own, scripts/wine-env.sh, wine) in the
// benchmark's prefix.
const launch = (prefix, { env, ...options }) =>
  launchSetup({ ...options, env: { WINEPREFIX_OVERRIDE: prefix.path, ...env } });

async function measureBare(prefix) {
  const { trace } = await traced(async (env) => {
    const setup = await launch(prefix, { env, program: bareExe });
    try {
      const code = await Promise.race([setup.exited, sleep(30000).then(() => 'still running')]);
      if (code !== 0) throw new Error(`the bare window ended with ${code}: ${setup.output()}`);
    } finally {
      await setup.stop();
      await prefix.stop();
    }
    return {};
  });
  const shown = stampOf(trace, 'bare', 'window shown');
  if (shown === undefined) throw new Error('the bare window traced nothing: is this the windows-trace build?');
  return { shown, steps: stepsOf(trace, shown), trace };
}

async function measureOurs(prefix, release, program) {
  return traced(async (env, trace, since) => {
    const setup = await launch(prefix, { release, env, program });
    try {
      const page = await setup.openPage(1, 60000);
      const committed = since();
      await page.waitForFunction(() => document.getElementById('app')?.dataset.state === 'welcome', null,
        { timeout: 60000, polling: 'raf' });
      const welcome = since();
      // The answer to the page's first get_state has reached the page by now.
      await until('the trace of the first get_state', async () =>
        (await trace()).some((s) => s.step === 'messages posted to the page'), 10000, 20);
      return { committed, welcome };
    } finally {
      await setup.stop();
      await prefix.stop();
    }
  });
}

async function measure(kind, prefix, release, program) {
  if (kind === 'bare') return measureBare(prefix);
  const r = await measureOurs(prefix, release, program);
  const { trace } = r;
  const at = (step) => stampOf(trace, 'program', step);
  const stateReady = at('get_state ready');
  const answered = trace.find((s) => s.side === 'program' && s.step === 'messages posted to the page' &&
    stateReady !== undefined && s.atMs >= stateReady)?.atMs;
  const shown = at('window shown');
  const environment = at('environment asked');
  if (shown === undefined || environment === undefined) {
    throw new Error(`the program traced no window or environment: ${JSON.stringify(trace.map((s) => s.step))}`);
  }
  return {
    shown, environment, navigation: at('navigation started'), committed: r.committed, answered, welcome: r.welcome,
    steps: stepsOf(trace, answered ?? Infinity), trace,
  };
}

function summary(results, key) {
  const xs = results.map((r) => r[key]).filter((x) => x !== undefined);
  return { median: xs.length ? median(xs) : undefined, all: xs };
}

function printSteps(name, results, upTo = 'the first get_state answered') {
  const names = [...new Set(results.flatMap((r) => [...r.steps.keys()]))];
  const rows = names.map((n) => ({ n, v: median(results.map((r) => r.steps.get(n)).filter((x) => x !== undefined)) }))
    .sort((a, b) => b.v - a.v);
  const total = (side) => rows.filter((r) => r.n.startsWith(side + '\t')).reduce((sum, r) => sum + r.v, 0);
  console.log(`${name}: steps from start to ${upTo}, median ms, largest first ` +
    '(each the time since the stamp before it; "double" is the runtime double, "launch" wine up to the process):');
  for (const { n, v } of rows) {
    const [side, step] = n.split('\t');
    console.log(`  ${ms(v).padStart(7)}  ${side.padEnd(7)}  ${step}`);
  }
  const sides = [...new Set(rows.map((r) => r.n.split('\t')[0]))];
  console.log(`  sums of medians: ${sides.map((side) => `${side} ${ms(total(side))}`).join(', ')}`);
}

async function series(prefix) {
  const release = await ownRelease(prefix, { faults: [] });
  const kinds = [['bare', 'bare window', null], ['ours', 'ours', exe]];
  for (const other of otherBuilds) kinds.push(['ours', `other build (${other})`, join(other, 'TesmarindSetup.exe')]);
  const results = new Map(kinds.map(([, name]) => [name, []]));
  try {
    for (const [kind, , program] of kinds) await measure(kind, prefix, release, program);  // warm-up: file cache, Wine's first start
    for (let i = 0; i < runs; i += 1) {
      for (const [kind, name, program] of kinds) {
        await prefix.run(join(root, 'scripts', 'wine-warm.sh'), []);
        results.get(name).push(await measure(kind, prefix, release, program));
      }
    }
  } finally {
    await release.stop();
  }
  const bare = summary(results.get('bare window'), 'shown');
  console.log(`bare window: start -> window shown median ${ms(bare.median)} ms (runs: ${bare.all.map(ms).join(' ')})`);
  printSteps('bare window', results.get('bare window'), 'window shown');
  for (const [kind, name] of kinds) {
    if (kind !== 'ours') continue;
    const r = results.get(name);
    const shown = summary(r, 'shown');
    const environment = summary(r, 'environment');
    console.log(`${name}: start -> window shown median ${ms(shown.median)} ms (runs: ${shown.all.map(ms).join(' ')}), ` +
      `${(shown.median / bare.median).toFixed(2)} x bare (goal at most 1.2 x)`);
    console.log(`${name}: start -> web view environment asked median ${ms(environment.median)} ms, ` +
      `bare + ${ms(environment.median - bare.median)} ms (goal at most bare + 100 ms)`);
    console.log(`${name}: start -> first navigation started median ${ms(summary(r, 'navigation').median)} ms; ` +
      `-> page committed ${ms(summary(r, 'committed').median)} ms; ` +
      `-> first get_state answered ${ms(summary(r, 'answered').median)} ms; ` +
      `-> welcome (answering release host) ${ms(summary(r, 'welcome').median)} ms`);
    printSteps(name, r);
  }
  // The runs take turns, so a difference within one round is free of the
  // machine's load drifting between rounds.
  const ours = results.get('ours');
  for (const [kind, name] of kinds.slice(2)) {
    if (kind !== 'ours') continue;
    const paired = (key) => ms(median(results.get(name).map((r, i) => r[key] - ours[i][key])));
    console.log(`${name} minus ours, median of the differences within a round: window shown ${paired('shown')} ms, ` +
      `environment asked ${paired('environment')} ms, welcome ${paired('welcome')} ms`);
  }
}

// Ours with a release host whose feed never answers: the page shows its
// first screen once the program has waited out its limit for the size.
async function silentSeries(prefix) {
  // The feed's headers and first byte come, the rest not before the page has
  // waited out the limit; 10 s rather than forever, since stopping the host
  // waits for its open answers. (A stall at byte 0 is not one: the host then
  // sends the whole body.)
  const release = await ownRelease(prefix, { faults: ['feed:stall=1:10'] });
  const welcome = [];
  try {
    await measure('ours', prefix, release, exe);
    for (let i = 0; i < runs; i += 1) {
      await prefix.run(join(root, 'scripts', 'wine-warm.sh'), []);
      welcome.push((await measure('ours', prefix, release, exe)).welcome);
    }
  } finally {
    await release.stop();
  }
  console.log(`ours, release host that never answers: start -> welcome median ${ms(median(welcome))} ms ` +
    `(runs: ${welcome.map(ms).join(' ')})`);
}

if (!existsSync(exe) || !existsSync(bareExe)) {
  throw new Error(`build the windows-trace preset first (${bareExe} is missing)`);
}
const prefix = ownPrefix(join(build, 'bench-prefix'));
await prefix.prepare();
try {
  await series(prefix);
  await silentSeries(prefix);
} finally {
  await prefix.stop();
}
