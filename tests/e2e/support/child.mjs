// Bounded waits, and what a program started by a test says: its standard
// output and error together, its exit, and the window file it writes (one
// "open <address>" line for each window it opens).
import { readFile } from 'node:fs/promises';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// `promise`'s value, or `fallback` once `ms` have passed. The timer is
// cleared as soon as the race is decided: a sleep left pending in a race
// keeps the test file's process alive after its tests have ended.
export function within(promise, ms, fallback) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(fallback), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The first truthy value of `check`, polled every `stepMs`; throws naming
// `what` once `limitMs` has passed.
export async function until(what, check, limitMs = 8000, stepMs = 50) {
  const end = Date.now() + limitMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(stepMs);
  }
}

export function watchChild(child, windowFile) {
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const lines = async () => (await readFile(windowFile, 'utf8').catch(() => '')).split('\n').filter(Boolean);
  const opens = async () => (await lines()).filter((l) => l.startsWith('open ')).map((l) => l.slice(5));
  return { exited, lines, opens, output: () => output };
}
