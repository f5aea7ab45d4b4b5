// Fault switches: "[target:]name=value", target one of feed, sig, installer.
export const FAULT_NAMES = {
  status: 'answer with this status code instead (e.g. 404, 500, 206, 304)',
  stall: 'N:T - send N bytes, then nothing for T seconds, then the rest',
  truncate: 'K - serve only the first K bytes (Content-Length K)',
  cut: 'K - announce the full length, close the connection after K bytes',
  extra: 'K - append K extra bytes (Content-Length counts them)',
  length: 'L - send the header Content-Length: L with the real body, then close',
  nolength: '1 - no Content-Length (chunked), then close',
  redirects: 'N - answer N redirects before the file (see redirect-to)',
  'redirect-to': 'download (default: hops on *.download-domain), elsewhere, relative, none (302 without Location)',
  rate: 'B - send about B bytes per second',
  oversize: 'N - pad the file with comment lines to N bytes (default target feed)',
  encoding: 'gzip or deflate - send the file compressed, with that Content-Encoding (as a compressing CDN does)',
};

export function parseFault(text) {
  const m = /^(?:(feed|sig|installer):)?([a-z-]+)=(.*)$/.exec(text);
  if (!m || !(m[2] in FAULT_NAMES)) throw new Error(`bad fault "${text}" (known: ${Object.keys(FAULT_NAMES).join(', ')})`);
  const name = m[2];
  return { target: m[1] || (name === 'oversize' ? 'feed' : 'installer'), name, value: m[3] };
}

// The faults for one target as an object { name: value }.
export function faultsFor(faults, target) {
  const out = {};
  for (const f of faults) if (f.target === target) out[f.name] = f.value;
  return out;
}
