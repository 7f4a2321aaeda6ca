import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App.jsx';
import './theme.css';

// The deep-link listener chunk imports these two from this script.
export { invoke, transformCallback } from './shell/core.js';

createRoot(document.getElementById('root')).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
