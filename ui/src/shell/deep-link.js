// Listener for links of the program's URL scheme. Loaded on demand by App, so it is
// built as a chunk of its own that imports the shell calls from the main script.
import { invoke, transformCallback } from './core.js';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

async function unlisten(event, eventId) {
  window.__QUORVANTA_EVENT_INTERNALS__.unregisterListener(event, eventId);
  await invoke('plugin:event|unlisten', { event, eventId });
}

// Registers handler for the deep-link event; resolves to the function that removes it.
export async function onOpenUrl(handler) {
  const event = DEEP_LINK_EVENT;
  const eventId = await invoke('plugin:event|listen', {
    event,
    target: { kind: 'Any' },
    handler: transformCallback((message) => handler(message.payload), false),
  });
  return () => unlisten(event, eventId);
}
