// Components that re-render only when their props changed (each prop compared by identity, or by
// a given test). Made here rather than taken from "preact/compat", whose import changes how every
// input of the page reports its changes.
import { Component, h, type ComponentType, type FunctionComponent } from "preact";

function sameProps<P extends object>(before: P, after: P): boolean {
  const keys = Object.keys(before) as (keyof P)[];
  if (keys.length !== Object.keys(after).length) return false;
  return keys.every((key) => Object.is(before[key], after[key]));
}

export function memo<P extends object>(render: FunctionComponent<P>, same: (before: P, after: P) => boolean = sameProps): ComponentType<P> {
  class Memoized extends Component<P> {
    shouldComponentUpdate(next: P): boolean {
      return !same(this.props, next);
    }
    render(props: P) {
      return h(render as FunctionComponent<object>, props as object);
    }
  }
  return Memoized as ComponentType<P>;
}
