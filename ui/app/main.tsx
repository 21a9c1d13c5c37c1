import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import './styles.css';

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  // First paint marker for the start-up benchmark and the desktop tests.
  requestAnimationFrame(() => {
    document.documentElement.dataset.velmarisReady = 'true';
    performance.mark('velmaris-first-paint');
  });
}
