// A scenario that needs calls of the runtime double's test API skips, naming
// them, while the double does not offer them; true when all are there.
export function needs(t, runtime, ...calls) {
  const missing = calls.filter((c) => typeof runtime[c] !== 'function');
  if (missing.length) t.skip(`the runtime double has no ${missing.join(', ')} yet`);
  return missing.length === 0;
}
