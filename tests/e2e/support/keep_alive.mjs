// Loaded with `node --import` into a test file's process, says what is still
// keeping the process alive after its tests and hooks have ended: the event
// loop's live resources, and each pending timer with its delay and where it
// was set, so that a gap between a file's tests and its end can be traced to
// its cause.
import { after } from 'node:test';

const timers = new Map();
const { setTimeout: realSetTimeout, clearTimeout: realClearTimeout } = globalThis;
globalThis.setTimeout = function (fn, ms, ...args) {
  const where = new Error().stack.split('\n').slice(2).find((l) => !l.includes('node:')) ?? '?';
  const timer = realSetTimeout(function (...a) { timers.delete(timer); return fn.apply(this, a); }, ms, ...args);
  timers.set(timer, { ms, where: where.trim() });
  return timer;
};
globalThis.clearTimeout = (timer) => { timers.delete(timer); return realClearTimeout(timer); };

function report(label) {
  const left = process.getActiveResourcesInfo().filter((r) => r !== 'TTYWrap');
  const pending = [...timers].filter(([t]) => t.hasRef?.() !== false).map(([, v]) => `${v.ms} ms ${v.where}`);
  process.stderr.write(`keep-alive ${label}: ${left.join(', ') || 'nothing'}\n${pending.map((p) => `  timer ${p}\n`).join('')}`);
}

// The file's own after hooks run after this one: looked at a few times after.
after(() => {
  for (const ms of [1000, 3000, 8000]) realSetTimeout(() => report(`+${ms} ms`), ms).unref();
});
