import { useEffect, useState, type RefObject } from 'react';

// A long session renders its far-away messages as plain text and parses their Markdown
// only when they come near the visible part of their scrolling area. One observer per
// scrolling area (marked data-scroll-root), whose margin reaches a screen beyond it.
const observers = new WeakMap<Element, IntersectionObserver>();
let viewportObserver: IntersectionObserver | null = null;
const waiting = new Map<Element, () => void>();

function newObserver(root: Element | null): IntersectionObserver {
  return new IntersectionObserver(
    (entries) => {
      for (const entry of entries) if (entry.isIntersecting) waiting.get(entry.target)?.();
    },
    { root, rootMargin: '1200px 0px' },
  );
}

function observerFor(root: Element | null): IntersectionObserver {
  if (!root) return (viewportObserver ??= newObserver(null));
  let observer = observers.get(root);
  if (!observer) {
    observer = newObserver(root);
    observers.set(root, observer);
  }
  return observer;
}

/** True once the element has come within about a screen of the visible area; stays true. */
export function useNearViewport(ref: RefObject<Element | null>): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === 'undefined');
  useEffect(() => {
    const element = ref.current;
    if (near || !element) return;
    const observer = observerFor(element.closest('[data-scroll-root]'));
    const release = () => {
      waiting.delete(element);
      observer.unobserve(element);
    };
    waiting.set(element, () => {
      release();
      setNear(true);
    });
    observer.observe(element);
    return release;
  }, [near, ref]);
  return near;
}
