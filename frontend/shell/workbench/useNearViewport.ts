import { useEffect, useState, type RefObject } from 'react';

// One observer for every bubble: a long session renders its far-away messages as
// plain text and parses their Markdown only when they come near the visible area.
let observer: IntersectionObserver | null = null;
const waiting = new Map<Element, () => void>();

function sharedObserver(): IntersectionObserver {
  observer ??= new IntersectionObserver(
    (entries) => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        waiting.get(entry.target)?.();
      }
    },
    { rootMargin: '1200px 0px' },
  );
  return observer;
}

/** True once the element has come within about a screen of the viewport; stays true. */
export function useNearViewport(ref: RefObject<Element | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const element = ref.current;
    if (near || !element) return;
    const observing = sharedObserver();
    const release = () => {
      waiting.delete(element);
      observing.unobserve(element);
    };
    waiting.set(element, () => {
      release();
      setNear(true);
    });
    observing.observe(element);
    return release;
  }, [near, ref]);
  return near;
}
