import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { setOutsideFetch } from '../conversation/fetcher';
import { hostFetch } from './host/http';
import { Root } from './Root';

// Outside requests leave through the host's HTTP client (the page's own fetch
// cannot reach services that send no CORS headers).
setOutsideFetch(hostFetch);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <Root />
    </StrictMode>,
  );
}
