// Poll timers for screen tests: only the intervals are faked, since the polls use them,
// and promises keep running for real.
import { act, cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';

export function fakePollTimers() {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });
}

export const flush = () => act(async () => {});
export const advance = (ms) => act(() => vi.advanceTimersByTimeAsync(ms));
