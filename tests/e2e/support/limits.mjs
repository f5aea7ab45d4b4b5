// A whole-program test with an explicit time limit, which it also reports
// (as the diagnostic "limit-ms N") so that the run's timing table can show
// how close each test came to its limit.
import { test } from 'node:test';

// `options` adds node's own test options (skip, todo).
export function scenario(name, limitMs, fn, options = {}) {
  return test(name, { ...options, timeout: limitMs }, async (t) => {
    t.diagnostic(`limit-ms ${limitMs}`);
    return fn(t);
  });
}

// A part of a scenario (a check made on the scenario's one launch) with a
// limit of its own, reported the same way.
export function step(t, name, limitMs, fn) {
  return t.test(name, { timeout: limitMs }, async (s) => {
    s.diagnostic(`limit-ms ${limitMs}`);
    return fn(s);
  });
}
