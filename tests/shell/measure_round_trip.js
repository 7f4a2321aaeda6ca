// For measure.sh: round trips of vpn_status and of the bridge's bare echo ("test_echo"),
// timed in the page. The page's clock ticks in whole milliseconds, so each sample is the
// mean of a batch of sequential calls; batches of the two commands alternate, so both see
// the same machine. Reports "rtt <command> <p50 µs> <p99 µs> <mean µs>" and then "rtt done"
// through test_report.
(async function () {
  const batches = 200; // measure.sh sets the number
  const perBatch = 10;
  const invoke = window.__QUORVANTA_INTERNALS__.invoke;
  const report = (line) => invoke('test_report', { line });
  const commands = [
    ['vpn_status', {}],
    ['test_echo', { value: 0 }],
  ];
  const samples = new Map(commands.map(([name]) => [name, []]));
  try {
    for (const [name, args] of commands) await invoke(name, args); // warm both paths
    for (let batch = 0; batch < batches; batch++) {
      for (const [name, args] of commands) {
        const start = performance.now();
        for (let i = 0; i < perBatch; i++) await invoke(name, args);
        samples.get(name).push(((performance.now() - start) * 1000) / perBatch);
      }
    }
    const at = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    for (const [name, values] of samples) {
      const sorted = [...values].sort((a, b) => a - b);
      const mean = values.reduce((a, b) => a + b, 0) / values.length;
      await report(`rtt ${name} ${Math.round(at(sorted, 0.5))} ${Math.round(at(sorted, 0.99))} ${Math.round(mean)}`);
    }
  } catch (e) {
    await report(`rtt failed ${JSON.stringify(e)}`);
  }
  await report('rtt done');
})();
